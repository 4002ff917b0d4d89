ardour {
	["type"]    = "dsp",
	name        = "Quorvane Probe",
	category    = "Utility",
	license     = "MIT",
	author      = "Quorvane",
	description = [[Passes audio through and keeps, per channel, the peak and the count of non-finite samples]]
}

function dsp_ioconfig ()
	return { [1] = { audio_in = -1, audio_out = -1 } }
end

local nch = 0
function dsp_configure (ins, outs)
	nch = ins:n_audio ()
	self:shmem ():allocate (2 * nch + 1)
	self:shmem ():clear ()
	self:shmem ():to_float (0):array ()[1] = nch
end

function dsp_run (ins, outs, n_samples)
	local shm = self:shmem ():to_float (0):array ()
	for c = 1, nch do
		if ins[c] ~= outs[c] then
			ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples)
		end
		local a = ins[c]:array ()
		local peak = shm[1 + c]
		local bad = shm[1 + nch + c]
		for s = 1, n_samples do
			local v = a[s]
			if v ~= v or v == math.huge or v == -math.huge then
				bad = bad + 1
			elseif math.abs (v) > peak then
				peak = math.abs (v)
			end
		end
		shm[1 + c] = peak
		shm[1 + nch + c] = bad
	end
end
