-- Opens the session and plays it in real time for SECONDS, printing
-- "playing" once the transport rolls (the test takes the X server away
-- then) and "played" at the end.
--
--   ardour7-lua play.lua DIR NAME SECONDS
local here = debug.getinfo (1, "S").source:sub (2):match ("(.*/)") or "./"
dofile (here .. "common.lua")
local dir, name, seconds = arg[1], arg[2], tonumber (arg[3])

start_engine ("Normal Speed")
assert (load_session (dir, name), "cannot open the session")
local _, proc = find_tonlark ()
assert (proc, "Tonlark is not on the track")

Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
wait_until (function () return Session:transport_rolling () end, 10, "the transport to roll")
print ("playing")
io.stdout:flush ()
local rate = Session:nominal_sample_rate ()
wait_until (function () return Session:transport_sample () >= seconds * rate end, seconds + 30, "the playback")
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
wait_until (function () return not Session:transport_rolling () end, 10, "the transport to stop")
print ("played " .. seconds .. " s")
close_session ()
quit ()
