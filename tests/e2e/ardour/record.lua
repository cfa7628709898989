-- Creates a session with one stereo track carrying Tonlark (or no plug-in),
-- records SECONDS of the backend's input onto it and saves it. The test then
-- writes its own material into the recorded takes.
--
--   ardour7-lua record.lua DIR NAME PLUGIN_ID|none VST3|LV2 SECONDS
local here = debug.getinfo (1, "S").source:sub (2):match ("(.*/)") or "./"
dofile (here .. "common.lua")
local dir, name, id, kind, seconds = arg[1], arg[2], arg[3], arg[4], tonumber (arg[5])

start_engine ("10x Speed")
assert (create_session (dir, name, 48000), "cannot create the session")

local track = Session:new_audio_track (2, 2, nil, 1, "In", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
assert (track:n_inputs ():n_audio () == 2 and track:n_outputs ():n_audio () == 2, "the track is not stereo")

if id ~= "none" then
	local plugin = ARDOUR.LuaAPI.new_plugin (Session, id, plugin_type (kind), "")
	assert (not plugin:isnil (), "the host does not find " .. kind .. " " .. id)
	assert (track:add_processor_by_index (plugin, 0, nil, true) == 0, "the plug-in did not go on the track")
	local _, proc = find_tonlark ()
	assert (proc, "Tonlark is not on the track")
	print ("plugin: " .. kind .. " Tonlark on the stereo track, "
		.. proc:input_streams ():n_audio () .. " in, " .. proc:output_streams ():n_audio () .. " out")
end

track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record (false)
wait_until (function () return Session:actively_recording () or track:rec_enable_control ():get_value () == 1 end, 10, "record-arm")
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
local rate = Session:nominal_sample_rate ()
wait_until (function () return Session:transport_sample () >= seconds * rate end, 60, "the recording")
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
wait_until (function () return not Session:transport_rolling () end, 10, "the transport to stop")

-- The process thread applies the disarm; saved before that, the session
-- would reopen armed and record silence over the take.
track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
Session:disable_record (false, false)
wait_until (function () return track:rec_enable_control ():get_value () == 0 end, 10, "the disarm")
Session:save_state ("", false, false, false, false, false)
print ("recorded and saved")
close_session ()
quit ()
