-- wrk script: query_kemu5 of the first 100 check cases of the full-size
-- address database (the cases.tsv the build converts from data/), the same
-- body on every keep-alive request. Arguments after "--": the cases file
-- (default build/fullscale/cases.tsv) and the number of addresses (100).
--   wrk -t4 -c64 -d20s --latency -s kemu5_cases.lua http://127.0.0.1:8800 -- build/fullscale/cases.tsv
local function encode(s)
  return (s:gsub("[^%w%-%._~]", function(c) return string.format("%%%02X", string.byte(c)) end))
end

function init(args)
  local path = args[1] or "build/fullscale/cases.tsv"
  local count = tonumber(args[2] or "100")
  local file = assert(io.open(path, "r"))
  file:read("*l")  -- header: line, side, address, code, note, rule
  local parts = {"cmd=query_kemu5"}
  for line in file:lines() do
    if #parts > count then break end
    local fields = {}
    for field in (line .. "\t"):gmatch("([^\t]*)\t") do fields[#fields + 1] = field end
    if fields[3] and fields[3] ~= "" then
      parts[#parts + 1] = "address_" .. #parts .. "=" .. encode(fields[3])
    end
  end
  file:close()
  wrk.method = "POST"
  wrk.path = "/qgx"
  wrk.body = table.concat(parts, "&")
  wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
end
