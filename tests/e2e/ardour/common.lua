-- Shared by the session scripts of the Ardour end-to-end test: the Dummy
-- backend, and finding Tonlark on the session's track.

-- Starts the engine on the Dummy backend (no JACK, no sound card). "10x
-- Speed" runs ten times faster than real time; "Normal Speed" in real time.
function start_engine (driver)
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	assert (backend, "no Dummy backend")
	backend:set_driver (driver)
	backend:set_device_name ("Silence")
	backend:set_sample_rate (48000)
	backend:set_buffer_size (512)
	assert (AudioEngine:start (false) == 0, "the engine did not start")
end

function plugin_type (name)
	if name == "LV2" then return ARDOUR.PluginType.LV2 end
	return ARDOUR.PluginType.VST3
end

-- The one audio track, and Tonlark's processor on it (or nil).
function find_tonlark ()
	for route in Session:get_routes ():iter () do
		local track = route:to_track ()
		if not track:isnil () then
			local i = 0
			while true do
				local proc = route:nth_plugin (i)
				if proc:isnil () then break end
				if proc:display_name () == "Tonlark" then
					return track, proc:to_insert ()
				end
				i = i + 1
			end
			return track, nil
		end
	end
	return nil, nil
end

function wait_until (condition, seconds, what)
	local waited = 0
	while not condition () do
		ARDOUR.LuaAPI.usleep (20000)
		waited = waited + 0.02
		assert (waited < seconds, "timed out waiting for " .. what)
	end
end
