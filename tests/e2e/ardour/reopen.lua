-- Opens the saved session, checks that Tonlark is still on its stereo track,
-- plays a little through it and saves the session again (the test compares
-- the plug-in's state before and after).
--
--   ardour7-lua reopen.lua DIR NAME VST3|LV2
local here = debug.getinfo (1, "S").source:sub (2):match ("(.*/)") or "./"
dofile (here .. "common.lua")
local dir, name, kind = arg[1], arg[2], arg[3]

start_engine ("10x Speed")
assert (load_session (dir, name), "cannot open the session")

local track, proc = find_tonlark ()
assert (track, "the session has no track")
assert (proc, "Tonlark is no longer on the track")
assert (proc:type () == plugin_type (kind), "Tonlark came back as plug-in type " .. tostring (proc:type ()))
print ("reopened: " .. kind .. " Tonlark on the track, active " .. tostring (proc:active ()))

Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
wait_until (function () return Session:transport_sample () >= Session:nominal_sample_rate () end, 30, "a second of playback")
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
wait_until (function () return not Session:transport_rolling () end, 10, "the transport to stop")

Session:save_state ("", false, false, false, false, false)
print ("saved again")
close_session ()
quit ()
