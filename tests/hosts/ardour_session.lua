-- Corvane - first-order ambisonic panner
-- Copyright (C) 2026 Kestrune
-- SPDX-License-Identifier: GPL-3.0-or-later
--
-- One step of the Ardour host test, run by ardour7-lua:
--   ardour7-lua ardour_session.lua STEP PLAN
-- PLAN is a Lua file returning the session's folder, name, length and tracks (written by
-- ardour_host_test.py). STEP is one of:
--   prepare  create the session with one track per plan entry and give each track a region
--            by bouncing it empty; prints the region's files, which the driver then fills
--   insert   load the session, colour every track, insert Corvane on it, set its parameters,
--            bounce each track through it, save
--   reload   load the saved session, read the parameters back, bounce again and save
-- Lines for the driver start with a keyword: SOURCE, IO, PARAM, RENDER or ERROR.

io.stdout:setvbuf ("line")

local step = arg[1]
local plan = dofile (arg[2])

local function fail (message)
    print ("ERROR " .. message)
    os.exit (1)
end

local plugin_types = {
    LXVST = ARDOUR.PluginType.LXVST,
    VST3 = ARDOUR.PluginType.VST3,
    LV2 = ARDOUR.PluginType.LV2,
}

local function audio (n)
    return ARDOUR.ChanCount (ARDOUR.DataType ("audio"), n)
end

local function save ()
    Session:save_state ("", false, false, false, false, false)
end

-- Renders the track's playlist through its processors up to (not including) the main outputs:
-- one mono float file per channel of what reaches them.
local function bounce (track, label)
    local region = track:bounce_range (0, plan.samples, ARDOUR.InterThreadInfo (), track:main_outs (), false, label)
    if region:isnil () then
        fail ("bounce of " .. track:name () .. " failed")
    end
    return region
end

local function print_files (keyword, entry, region)
    local audio_region = region:to_audioregion ()
    for channel = 0, audio_region:n_channels () - 1 do
        print (string.format ("%s %s %d %s", keyword, entry.track, channel, audio_region:source (channel):to_filesource ():path ()))
    end
end

-- Ardour numbers an LV2 plug-in's parameters among all its control ports (the framework's
-- latency, free-wheeling and enabled ports come first): find the port named as the parameter.
local function parameter_number (entry, proc, index)
    if entry.format ~= "LV2" then
        return index
    end
    local plugin = proc:to_insert ():plugin (0)
    local number = 0
    for port = 0, plugin:parameter_count () - 1 do
        if plugin:parameter_is_control (port) then
            if plugin:parameter_is_input (port) and plugin:parameter_label (port) == entry.names[index + 1] then
                return number
            end
            number = number + 1
        end
    end
    fail ("no control port " .. entry.names[index + 1] .. " on " .. entry.track)
end

local function set_param (entry, proc, index, value)
    if not ARDOUR.LuaAPI.set_processor_param (proc, parameter_number (entry, proc, index), value) then
        fail ("cannot set parameter " .. index .. " of " .. entry.track)
    end
end

local function get_param (entry, proc, index)
    return ARDOUR.LuaAPI.get_processor_param (proc, parameter_number (entry, proc, index), true)
end

local function print_params (entry, proc)
    for index = 0, #entry.params - 1 do
        print (string.format ("PARAM %s %d %.9g", entry.track, index, get_param (entry, proc, index)))
    end
end

-- Ardour leaves a plug-in pin that the track has no channel for unconnected (silent). A user
-- fans a mono track out to both of Corvane's inputs, which encodes as a mono input does.
local function fan_out_mono (track, insert)
    local pins = insert:natural_input_streams ():n_audio ()
    if track:n_inputs ():n_audio () ~= 1 or pins < 2 then
        return
    end
    local map = insert:input_map (0)
    for pin = 1, pins - 1 do
        map:set (ARDOUR.DataType ("audio"), pin, 0)
    end
    insert:set_input_map (0, map)
end

local function find_track (entry)
    local route = Session:route_by_name (entry.track)
    if route:isnil () then
        fail ("no track " .. entry.track)
    end
    return route:to_track ()
end

if step == "prepare" then
    if create_session (plan.folder, plan.name, plan.rate) == nil then
        fail ("cannot create the session")
    end
    for _, entry in ipairs (plan.tracks) do
        local tracks = Session:new_audio_track (entry.channels, 4, nil, 1, entry.track, -1, ARDOUR.TrackMode.Normal, true)
        local track = tracks:front ()
        local region = bounce (track, entry.track .. "-input")
        -- The region plays the file as it is: no fades at its ends.
        region:to_audioregion ():set_fade_in_active (false)
        region:to_audioregion ():set_fade_out_active (false)
        track:playlist ():add_region (region, Temporal.timepos_t (0), 1, false)
        print_files ("SOURCE", entry, region)
    end
    save ()
    close_session ()
elseif step == "insert" then
    ARDOUR.config ():set_plugin_path_vst3 (plan.vst3_folder)
    if load_session (plan.folder, plan.name) == nil then
        fail ("cannot load the session")
    end
    for _, entry in ipairs (plan.tracks) do
        local track = find_track (entry)
        -- A coloured track: Ardour tells a VST 3 plug-in its track's name and colour.
        track:presentation_info_ptr ():set_color (plan.track_colour)
        local proc = ARDOUR.LuaAPI.new_plugin (Session, entry.plugin, plugin_types[entry.format], "")
        if proc:isnil () then
            fail ("Ardour does not know " .. entry.format .. " " .. entry.plugin)
        end
        track:add_processor_by_index (proc, 0, nil, true)
        -- One instance with four outputs, whatever Ardour would replicate by itself.
        track:customize_plugin_insert (proc, 1, audio (4), track:n_inputs ())
        local insert = proc:to_insert ()
        fan_out_mono (track, insert)
        print (string.format ("IO %s %d %d %d %d", entry.track, track:n_inputs ():n_audio (),
                              insert:input_streams ():n_audio (), insert:natural_input_streams ():n_audio (),
                              insert:output_streams ():n_audio ()))
        for index, value in ipairs (entry.params) do
            set_param (entry, proc, index - 1, value)
        end
        print_params (entry, proc)
        print_files ("RENDER", entry, bounce (track, entry.track .. "-render"))
    end
    save ()
    close_session ()
elseif step == "reload" then
    ARDOUR.config ():set_plugin_path_vst3 (plan.vst3_folder)
    if load_session (plan.folder, plan.name) == nil then
        fail ("cannot load the session")
    end
    for _, entry in ipairs (plan.tracks) do
        local track = find_track (entry)
        local proc = track:nth_plugin (0)
        if proc:isnil () then
            fail ("the reloaded " .. entry.track .. " has no plug-in")
        end
        print_params (entry, proc)
        print_files ("RENDER", entry, bounce (track, entry.track .. "-reloaded"))
    end
    -- Saved again, for what the instances now hold.
    save ()
    close_session ()
else
    fail ("unknown step " .. tostring (step))
end
