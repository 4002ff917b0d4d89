-- Opens the saved session again, rolls 10 s (the plug-in settles on the host's block size on
-- the way) and checks that every parameter is what was saved, but those a restore resets by
-- design, and that the test tone still comes out; saves again and closes.
dofile (os.getenv ("QVN_COMMON"))

-- A restored plug-in never starts with the metronome on or the monitor soloed.
local resetByRestore = { ["Metronome Enabled"] = true, ["Main Monitor Solo"] = true }

AudioEngine:set_backend ("None (Dummy)", "", "")
if not load_session (os.getenv ("QVN_SESSION_DIR"), "daw") then
	print ("FAILED: the saved session did not open")
	os.exit (1)
end

local track = Session:route_by_name (qvn.trackName)
local plugin = (not track:isnil ()) and qvn.findProcessor (track, qvn.pluginName) or nil
local probe = (not track:isnil ()) and qvn.findProcessor (track, "Quorvane Probe") or nil
if plugin == nil or probe == nil then
	print ("FAILED: the plug-in or the probe is not on the reopened track")
	close_session ()
	os.exit (1)
end

qvn.roll (10)

local now = {}
for _, p in ipairs (qvn.parameters (plugin)) do
	now[p[1]] = p
end
local saved = qvn.readParameters (os.getenv ("QVN_SAVED"))
if #saved ~= 38 then
	qvn.fail (#saved .. " parameters were saved, not 38")
end
for _, s in ipairs (saved) do
	local index, name, value = s[1], s[2], s[3]
	local p = now[index]
	if p == nil then
		qvn.fail ("parameter " .. index .. " (" .. name .. ") is gone")
	elseif not resetByRestore[name] and math.abs (p[3] - value) > 1e-6 then
		qvn.fail (string.format ("%s came back as %.6g, saved as %.6g", name, p[3], value))
	end
end

qvn.checkOutput (probe)
qvn.writeParameters (plugin, os.getenv ("QVN_REOPENED"))
Session:save_state ("", false, false, false, false, false)
qvn.finish ()
