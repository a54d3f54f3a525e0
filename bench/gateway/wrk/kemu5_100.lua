-- wrk script: query_kemu5 with 100 addresses per request, keep-alive.
--   wrk -t4 -c64 -d20s --latency -s kemu5_100.lua http://127.0.0.1:8800
local streets = {"臺北市北投區一心路", "高雄市前金區中正四路", "臺北市大安區通化街", "臺中市北區中清路一段"}
local function encode(s)
  return (s:gsub("[^%w]", function(c) return string.format("%%%02X", string.byte(c)) end))
end
local parts = {"cmd=query_kemu5"}
for i = 1, 100 do
  parts[#parts + 1] = "address_" .. i .. "=" .. encode(streets[(i % #streets) + 1] .. i .. "號")
end
wrk.method = "POST"
wrk.path = "/qgx"
wrk.body = table.concat(parts, "&")
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
