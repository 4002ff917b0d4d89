-- Shared by the two session scripts: the plug-in on its track, its parameters as the host holds
-- them, and the probe behind it. Each script sets QVN_COMMON to this file and loads it.
qvn = {}

qvn.pluginName = "Quorvane Instrument"
qvn.trackName = "Quorvane"

function qvn.fail (what)
	print ("FAILED: " .. what)
	qvn.failures = (qvn.failures or 0) + 1
end

function qvn.note (what)
	print (what)
end

-- The processor of that name on the track, or nil.
function qvn.findProcessor (track, name)
	local i = 0
	while true do
		local proc = track:nth_plugin (i)
		if proc:isnil () then
			return nil
		end
		if proc:name () == name then
			return proc
		end
		i = i + 1
	end
end

-- Every parameter as the host holds it: { { index, name, value } ... }.
function qvn.parameters (proc)
	local plugin = proc:to_insert ():plugin (0)
	local list = {}
	for i = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_input (i) and plugin:parameter_is_control (i) then
			list[#list + 1] = { i, plugin:parameter_label (i), ARDOUR.LuaAPI.get_processor_param (proc, i, true) }
		end
	end
	return list
end

function qvn.writeParameters (proc, path)
	local f = assert (io.open (path, "w"))
	for _, p in ipairs (qvn.parameters (proc)) do
		f:write (string.format ("%d\t%.9g\t%s\n", p[1], p[3], p[2]))
	end
	f:close ()
end

function qvn.readParameters (path)
	local list = {}
	for line in io.lines (path) do
		local index, value, name = line:match ("^(%d+)\t([^\t]+)\t(.*)$")
		list[#list + 1] = { tonumber (index), name, tonumber (value) }
	end
	return list
end

-- Rolls the transport for the given seconds.
function qvn.roll (seconds)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	for _ = 1, seconds do
		sleep (1)
	end
	qvn.note ("rolled to sample " .. Session:transport_sample ())
end

-- The probe's peak and non-finite count of each main output since it started.
function qvn.checkOutput (probe)
	local shm = probe:to_insert ():plugin (0):to_luaproc ():shmem ():to_float (0):array ()
	local channels = math.floor (shm[1])
	if channels < 2 then
		qvn.fail ("the probe saw " .. channels .. " channels")
		return
	end
	for c = 1, 2 do
		local peak, bad = shm[1 + c], shm[1 + channels + c]
		qvn.note (string.format ("output %d: peak %.4f, %d non-finite samples", c, peak, bad))
		if bad > 0 then
			qvn.fail ("output " .. c .. " carried " .. bad .. " non-finite samples")
		end
		if not (peak > 0.01) then
			qvn.fail ("output " .. c .. " is silent for the test tone (peak " .. peak .. ")")
		end
	end
end

function qvn.finish ()
	close_session ()
	if (qvn.failures or 0) > 0 then
		os.exit (1)
	end
	os.exit (0)
end
