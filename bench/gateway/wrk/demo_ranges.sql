-- A customer with a large open range of type A, for allocate_one.lua:
--   sqlite3 build/dist/Data/qgx.sqlite < bench/gateway/wrk/demo_ranges.sql
insert into customer (customer_id, customer_name, auth_code, verified, is_zqv_customer)
  values ('0912345678', 'Load test', 'code', 1, 0);
insert into waybill_range (customer_id, waybill_type, waybill_id_start, waybill_id_end, waybill_id_current)
  values ('0912345678', 'A', 1, 900000000, 1);
