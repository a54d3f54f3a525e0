-- wrk script: one tracking number per request (query_waybill_id_range, count 1).
wrk.method = "POST"
wrk.path = "/qgx"
wrk.body = "cmd=query_waybill_id_range&customer_id=0912345678&waybill_type=A&count=1"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
