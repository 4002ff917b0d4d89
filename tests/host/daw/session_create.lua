-- Creates the session: a stereo track with a test tone, the plug-in and the probe; rolls 10 s,
-- sets three parameters through the host, rolls on, writes the host's parameter values to
-- QVN_SAVED, saves and closes.
dofile (os.getenv ("QVN_COMMON"))

AudioEngine:set_backend ("None (Dummy)", "", "")
if not create_session (os.getenv ("QVN_SESSION_DIR"), "daw", 48000) then
	print ("FAILED: no session was created")
	os.exit (1)
end

local track = Session:new_audio_track (2, 2, nil, 1, qvn.trackName, ARDOUR.PresentationInfo.max_order,
                                       ARDOUR.TrackMode.Normal, true):front ()
local tone = ARDOUR.LuaAPI.new_plugin (Session, "SinGen", ARDOUR.PluginType.Lua, "")
local plugin = ARDOUR.LuaAPI.new_plugin (Session, qvn.pluginName, ARDOUR.PluginType.VST3, "")
local probe = ARDOUR.LuaAPI.new_plugin (Session, "Quorvane Probe", ARDOUR.PluginType.Lua, "")
if tone:isnil () or plugin:isnil () or probe:isnil () then
	print ("FAILED: a plug-in is missing (tone " .. tostring (not tone:isnil ()) .. ", Quorvane "
	       .. tostring (not plugin:isnil ()) .. ", probe " .. tostring (not probe:isnil ()) .. ")")
	close_session ()
	os.exit (1)
end
track:add_processor_by_index (tone, 0, nil, true)
track:add_processor_by_index (plugin, 1, nil, true)
track:add_processor_by_index (probe, 2, nil, true)

local count = #qvn.parameters (plugin)
qvn.note ("parameters: " .. count)
if count ~= 38 then
	qvn.fail ("the host sees " .. count .. " parameters, not 37 and the bypass")
end

qvn.roll (10)

-- Three parameters set as a user does in the host's generic editor (normalised values).
local settings = { { "Dry Level", 0.5 }, { "Main Reverb Enabled", 1.0 }, { "Metronome Gain", 0.3 } }
for _, s in ipairs (settings) do
	for _, p in ipairs (qvn.parameters (plugin)) do
		if p[2] == s[1] then
			if not ARDOUR.LuaAPI.set_processor_param (plugin, p[1], s[2]) then
				qvn.fail ("the host could not set " .. s[1])
			end
		end
	end
end
sleep (2)

qvn.checkOutput (probe)
qvn.writeParameters (plugin, os.getenv ("QVN_SAVED"))
Session:save_state ("", false, false, false, false, false)
qvn.finish ()
