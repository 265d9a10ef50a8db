// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Corvane Monitor's HRTF file in an LV2 host of ours: the property as the bundle declares it,
// a path set through patch messages (loaded with the host's worker or the plug-in's own thread,
// told back, heard), files that cannot be used, hostile messages, the host's state (kept where
// the file is gone, mapped paths, damaged values), the user's default set, and a host without a
// URID map.

#include <gtest/gtest.h>

#include "MonitorLv2Host.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace
{
using namespace corvane::test;
using namespace corvane::test::monitorlv2;

const std::filesystem::path kemar ("/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa");
// KEMAR with its ears swapped (swapped_sofa.py): KEMAR itself sounds just like the built-in set.
const std::filesystem::path swapped (CORVANE_SWAPPED_SOFA);

Signal noise (size_t length, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-0.25f, 0.25f);
    Signal signal (length);
    for (auto& sample : signal)
        sample = uniform (random);
    return signal;
}

const BFormat& testSignal()
{
    static const BFormat in { noise (16384, 41), noise (16384, 42), noise (16384, 43), noise (16384, 44) };
    return in;
}

/** What the host hears from now, from silence: after a second for any swap of filters to end,
    the instance is activated again and plays the test signal. */
Stereo freshRender (Host& host)
{
    const Signal silence (48000);
    host.render ({ silence, silence, silence, silence }, 512);
    host.reactivate();
    return host.render (testSignal(), 512);
}

/** Left over right in dB for a source on the left, heard from silence. */
double leftSourceBalance (Host& host)
{
    const Signal silence (48000);
    host.render ({ silence, silence, silence, silence }, 512);
    host.reactivate();
    const auto& source = testSignal()[0];
    const auto out = host.render ({ source, source, Signal (source.size()), Signal (source.size()) }, 512);
    const auto power = [] (const Signal& signal)
    {
        double sum = 0.0;
        for (size_t i = 4096; i < signal.size(); ++i)
            sum += (double) signal[i] * signal[i];
        return sum;
    };
    return 10.0 * std::log10 (power (out[0]) / power (out[1]));
}

double largestDifference (const Stereo& a, const Stereo& b)
{
    double largest = 0.0;
    for (size_t channel = 0; channel < 2; ++channel)
        for (size_t i = 0; i < a[channel].size(); ++i)
            largest = std::max (largest, (double) std::abs (a[channel][i] - b[channel][i]));
    return largest;
}

class MonitorLv2HrtfHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (descriptor(), nullptr) << lastLibraryError();
        ASSERT_TRUE (std::filesystem::exists (kemar));
        ASSERT_TRUE (std::filesystem::exists (swapped)) << "written by the test monitor_lv2_swapped_sofa";
        folder = std::filesystem::temp_directory_path() / ("corvane-monitor-lv2-hrtf-" + std::to_string (getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all (folder);
        std::filesystem::create_directories (folder);
        listener = (folder / "listener.sofa").string();
        other = (folder / "other.sofa").string();
        std::filesystem::copy_file (swapped, listener);
        std::filesystem::copy_file (kemar, other);

        // Settings of the test's own: no head tracker (a stray message on the usual port would
        // turn one instance and not the one it is compared with), and no user's default set.
        const char* previous = std::getenv ("XDG_CONFIG_HOME");
        previousConfig = previous != nullptr ? previous : "";
        writeSettings ({});
        setenv ("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    }

    void TearDown() override
    {
        if (previousConfig.empty())
            unsetenv ("XDG_CONFIG_HOME");
        else
            setenv ("XDG_CONFIG_HOME", previousConfig.c_str(), 1);

        std::filesystem::remove_all (folder);
    }

    /** The settings new instances read, with the user's default set when one is given. */
    void writeSettings (const std::string& defaultHrtf)
    {
        std::filesystem::create_directories (folder / "config" / "Kestrune");
        std::ofstream settings (folder / "config" / "Kestrune" / "CorvaneMonitor.settings");
        settings << "<PROPERTIES><VALUE name=\"oscEnabled\" val=\"0\"/>";
        if (!defaultHrtf.empty())
            settings << "<VALUE name=\"defaultHrtf\" val=\"" << defaultHrtf << "\"/>";
        settings << "</PROPERTIES>\n";
    }

    /** Sets the path and runs until the plug-in tells it back (the loader is then done). */
    static bool load (Host& host, const std::string& path)
    {
        const auto from = host.told().size();
        host.send ({ host.setHrtf (path) });
        return host.waitUntilTold (path, from);
    }

    std::filesystem::path folder;
    std::string listener, other, previousConfig;
};

//==============================================================================
TEST_F (MonitorLv2HrtfHostTest, TheBundleDeclaresTheHrtfPropertyAndItsPorts)
{
    const auto& control = port ("control");
    EXPECT_EQ (control.index, 13);
    EXPECT_EQ (control.types, "lv2:InputPort , atom:AtomPort ");
    const auto& notify = port ("notify");
    EXPECT_EQ (notify.index, 14);
    EXPECT_EQ (notify.types, "lv2:OutputPort , atom:AtomPort ");

    const auto& ttl = pluginTtl();
    EXPECT_NE (ttl.find (std::string ("patch:writable <") + hrtfUri + ">"), std::string::npos);
    const auto property = ttl.find (std::string ("<") + hrtfUri + ">\n\ta lv2:Parameter ;");
    ASSERT_NE (property, std::string::npos);
    const auto block = ttl.substr (property, ttl.find (" .\n", property) - property);
    EXPECT_NE (block.find ("rdfs:label \"HRTF\""), std::string::npos) << block;
    EXPECT_NE (block.find ("rdfs:range atom:Path"), std::string::npos) << block;

    EXPECT_NE (descriptor()->extension_data (LV2_STATE__interface), nullptr);
    // No worker interface: the instance never hands a host's worker a job (see MonitorLv2Instance).
    EXPECT_EQ (descriptor()->extension_data (LV2_WORKER__interface), nullptr);
    EXPECT_EQ (descriptor()->extension_data ("urn:nothing"), nullptr);
}

// The host hears the set it chose (ears swapped: a source on the left heard on the right) once
// the plug-in tells the path back, and a patch:Get is answered with the path in use; the empty
// path is the built-in set again.
TEST_F (MonitorLv2HrtfHostTest, AFileTheHostSetsIsLoadedToldBackAndHeard)
{
    for (const bool worker : { true, false })
    {
        SCOPED_TRACE (worker ? "the host's worker" : "the plug-in's thread");
        HostOptions options;
        options.worker = worker;
        Host host (512, options);
        ASSERT_TRUE (host.isValid());

        // Without being asked: the path in use, the built-in set's.
        ASSERT_TRUE (host.waitUntilTold (""));
        const auto builtIn = freshRender (host);
        EXPECT_GT (leftSourceBalance (host), 6.0);

        ASSERT_TRUE (load (host, listener));
        EXPECT_LT (leftSourceBalance (host), -6.0);
        // A host's worker is offered but never used (see MonitorLv2Instance).
        EXPECT_EQ (host.getWorkScheduled(), 0);

        const auto asked = host.told().size();
        host.send ({ host.getHrtf() });
        EXPECT_EQ (host.waitForNextTell (asked), listener);

        ASSERT_TRUE (load (host, ""));
        EXPECT_EQ (largestDifference (freshRender (host), builtIn), 0.0);
    }
}

// A file that cannot be used changes nothing: the host is told the path still in use.
TEST_F (MonitorLv2HrtfHostTest, AFileThatCannotBeUsedLeavesTheSetInUse)
{
    const auto text = (folder / "notes.sofa").string();
    std::ofstream (text) << "not a set of responses\n";

    Host host;
    ASSERT_TRUE (host.isValid());
    ASSERT_TRUE (load (host, listener));
    const auto designed = freshRender (host);

    for (const auto& path : { (folder / "missing.sofa").string(), text, folder.string() })
    {
        SCOPED_TRACE (path);
        const auto from = host.told().size();
        host.send ({ host.setHrtf (path) });
        EXPECT_EQ (host.waitForNextTell (from), listener);
        EXPECT_EQ (largestDifference (freshRender (host), designed), 0.0);
    }
}

// Each hostile message comes after a good patch:Set in the same run and names the other file:
// taken, it would be the newest choice, and the next path told would not be the good one.
TEST_F (MonitorLv2HrtfHostTest, HostileMessagesAreIgnored)
{
    Host host;
    ASSERT_TRUE (host.isValid());
    ASSERT_TRUE (host.waitUntilTold (""));

    const auto pathType = host.urid (LV2_ATOM__Path);
    const auto objectType = host.urid (LV2_ATOM__Object);
    const auto set = host.urid (LV2_PATCH__Set);
    const auto propertyKey = host.urid (LV2_PATCH__property);
    const auto valueKey = host.urid (LV2_PATCH__value);
    const auto hrtfProperty = atom (host.urid (LV2_ATOM__URID), wordBody (host.urid (hrtfUri)));
    const auto setWith = [&] (const Bytes& value)
    { return object (objectType, set, { { propertyKey, hrtfProperty }, { valueKey, value } }); };

    struct Case
    {
        const char* what;
        std::function<Bytes (const std::string&)> message;
        bool raw = false; // put after the events as they are
    };
    const std::vector<Case> cases {
        { "a path without its NUL", [&] (const std::string& path)
          { return setWith (atom (pathType, textBody (path, false))); } },
        { "a path with a NUL inside", [&] (const std::string& path)
          { return setWith (atom (pathType, textBody (path + std::string ("\0.bak", 5)))); } },
        { "a path longer than any path", [&] (const std::string& path)
          { return setWith (atom (pathType, textBody (std::string (5000, '/') + path))); } },
        { "a relative path", [&] (const std::string& path)
          { return setWith (atom (pathType, textBody (std::filesystem::path (path).filename().string()))); } },
        { "a string, not a path", [&] (const std::string& path)
          { return setWith (atom (host.urid (LV2_ATOM__String), textBody (path))); } },
        { "the property as an integer", [&] (const std::string& path)
          { return object (objectType, set, { { propertyKey, atom (host.urid (LV2_ATOM__Int), wordBody (host.urid (hrtfUri))) }, { valueKey, host.pathAtom (path) } }); } },
        { "another property", [&] (const std::string& path)
          { return object (objectType, set, { { propertyKey, atom (host.urid (LV2_ATOM__URID), wordBody (host.urid (LV2_PATCH__value))) }, { valueKey, host.pathAtom (path) } }); } },
        { "no property", [&] (const std::string& path)
          { return object (objectType, set, { { valueKey, host.pathAtom (path) } }); } },
        { "a value running past its object", [&] (const std::string& path)
          { return setWith (atom (pathType, textBody (path), 100000)); } },
        { "an object running past the sequence", [&] (const std::string& path)
          { return object (objectType, set, { { propertyKey, hrtfProperty }, { valueKey, host.pathAtom (path) } }, 1 << 30); } },
        { "an event header cut short", [&] (const std::string&)
          { return Bytes (12, 0xff); },
          true },
    };

    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (cases[i].what);
        const auto& good = i % 2 == 0 ? listener : other;
        const auto& hostile = i % 2 == 0 ? other : listener;
        const auto from = host.told().size();

        if (cases[i].raw)
            host.send ({ host.setHrtf (good) }, cases[i].message (hostile));
        else
            host.send ({ host.setHrtf (good), cases[i].message (hostile) });

        EXPECT_EQ (host.waitForNextTell (from), good);
    }
}

//==============================================================================
// Saved with the filters, a set sounds the same in a new instance where its file is gone, and
// the host is told the path it was designed from; a state of the built-in set holds nothing.
TEST_F (MonitorLv2HrtfHostTest, AProjectKeepsTheSetWhereTheFileIsGone)
{
    Host first;
    ASSERT_TRUE (first.isValid());
    ASSERT_TRUE (load (first, listener));
    const auto state = first.save();
    EXPECT_EQ (first.getLastSaveStatus(), LV2_STATE_SUCCESS);

    ASSERT_EQ (state.values.size(), 2u);
    const auto& path = state.values.at (first.urid (hrtfUri));
    EXPECT_EQ (path.type, first.urid (LV2_ATOM__Path));
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (path.bytes.data())), listener);
    EXPECT_EQ (path.bytes.size(), listener.size() + 1);
    const auto& filters = state.values.at (first.urid ("https://kestrune.example/plugins/corvane-monitor#hrtfFilters"));
    EXPECT_EQ (filters.type, first.urid ("https://kestrune.example/plugins/corvane-monitor#HrtfFilters"));
    EXPECT_TRUE ((filters.flags & LV2_STATE_IS_POD) != 0 && (filters.flags & LV2_STATE_IS_PORTABLE) != 0);

    std::filesystem::rename (listener, listener + ".away");

    // The host's URIDs differ from the first host's: the state is carried by URI.
    Host second;
    ASSERT_TRUE (second.isValid());
    second.urid ("urn:an-earlier-uri");
    SavedState carried;
    for (const auto& [key, value] : state.values)
    {
        auto moved = value;
        moved.type = second.urid (first.uri (value.type).c_str());
        carried.values[second.urid (first.uri (key).c_str())] = moved;
    }
    EXPECT_EQ (second.restore (carried), LV2_STATE_SUCCESS);
    EXPECT_TRUE (second.waitUntilTold (listener));

    const auto designed = freshRender (first);
    EXPECT_EQ (largestDifference (freshRender (second), designed), 0.0);
    EXPECT_LT (leftSourceBalance (second), -6.0);

    Host builtIn;
    ASSERT_TRUE (builtIn.isValid());
    EXPECT_TRUE (builtIn.save().values.empty());
    const auto from = second.told().size();
    EXPECT_EQ (second.restore ({}), LV2_STATE_SUCCESS);
    EXPECT_EQ (second.waitForNextTell (from), "");
    EXPECT_EQ (largestDifference (freshRender (second), freshRender (builtIn)), 0.0);
}

// Through the host's state:mapPath the path is saved in the host's form and restored where the
// host says the file is now.
TEST_F (MonitorLv2HrtfHostTest, TheHostsMappedPathIsSavedAndFollowed)
{
    Host first;
    ASSERT_TRUE (first.isValid());
    ASSERT_TRUE (load (first, listener));

    const PathMap paths { folder.string(), (folder / "moved").string() };
    const auto state = first.save (&paths);
    const auto& saved = state.values.at (first.urid (hrtfUri)).bytes;
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (saved.data())), "listener.sofa");

    std::filesystem::create_directories (folder / "moved");
    std::filesystem::rename (listener, folder / "moved" / "listener.sofa");

    first.restore ({});
    ASSERT_TRUE (first.waitUntilTold (""));
    const auto from = first.told().size();
    EXPECT_EQ (first.restore (state, &paths), LV2_STATE_SUCCESS);
    EXPECT_EQ (first.waitForNextTell (from), (folder / "moved" / "listener.sofa").string());
}

// Restored values are checked: a path alone is loaded, damaged values change nothing.
TEST_F (MonitorLv2HrtfHostTest, RestoredValuesAreCheckedBeforeUse)
{
    Host host;
    ASSERT_TRUE (host.isValid());
    ASSERT_TRUE (load (host, listener));
    const auto good = host.save();
    const auto pathKey = host.urid (hrtfUri);
    const auto filtersKey = host.urid ("https://kestrune.example/plugins/corvane-monitor#hrtfFilters");
    ASSERT_EQ (good.values.size(), 2u);
    ASSERT_TRUE (load (host, other));

    // The good state with one value changed (or gone, for a null change) and another gone.
    const auto edited = [&] (uint32_t key, const std::function<void (SavedState::Value&)>& change, uint32_t gone = 0)
    {
        auto state = good;
        if (change)
            change (state.values.at (key));
        else
            state.values.erase (key);
        state.values.erase (gone);
        return state;
    };
    const auto cut = [] (SavedState::Value& value)
    { value.bytes.resize (value.bytes.size() - 1); };
    const auto typed = [] (uint32_t type)
    { return [type] (SavedState::Value& value)
      { value.type = type; }; };
    const auto lengthened = [] (SavedState::Value& value)
    { value.bytes.insert (value.bytes.begin(), 5000, '/'); };

    struct Case
    {
        const char* what;
        SavedState state;
        LV2_State_Status status;
        std::string inUse; // the path told after it; other: nothing changed
    };
    const std::vector<Case> cases {
        { "filters without a path", edited (pathKey, nullptr), LV2_STATE_SUCCESS, listener },
        { "a path without filters", edited (filtersKey, nullptr), LV2_STATE_SUCCESS, listener },
        { "cut filters, with a path", edited (filtersKey, cut), LV2_STATE_SUCCESS, listener },
        { "cut filters, no path", edited (filtersKey, cut, pathKey), LV2_STATE_ERR_BAD_TYPE, other },
        { "filters of another type, no path", edited (filtersKey, typed (host.urid (LV2_ATOM__Chunk)), pathKey), LV2_STATE_ERR_BAD_TYPE, other },
        { "a path without its NUL, no filters", edited (pathKey, cut, filtersKey), LV2_STATE_ERR_BAD_TYPE, other },
        { "a path of another type, no filters", edited (pathKey, typed (host.urid (LV2_ATOM__String)), filtersKey), LV2_STATE_ERR_BAD_TYPE, other },
        { "a path longer than any path, no filters", edited (pathKey, lengthened, filtersKey), LV2_STATE_ERR_BAD_TYPE, other },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto from = host.told().size();
        EXPECT_EQ (host.restore (c.state), c.status);
        host.send ({ host.getHrtf() });
        // Restored at once or read and designed: the path in use after it is told, unasked or
        // as the answer.
        EXPECT_TRUE (host.waitUntilTold (c.inUse, from));

        if (c.inUse != other)
        {
            host.restore ({});
            ASSERT_TRUE (load (host, other));
        }
    }
}

//==============================================================================
// As in the other formats, a new instance starts with the set the user's settings name.
TEST_F (MonitorLv2HrtfHostTest, ANewInstanceStartsWithTheUsersDefaultSet)
{
    writeSettings (listener);
    Host host;
    ASSERT_TRUE (host.isValid());
    EXPECT_TRUE (host.waitUntilTold (listener));
    EXPECT_LT (leftSourceBalance (host), -6.0);
}

// A host without a URID map has no atoms: the property is not there, the rest plays as ever.
TEST_F (MonitorLv2HrtfHostTest, WithoutAUridMapItLoadsAndPlays)
{
    HostOptions options;
    options.uridMap = false;
    Host bare (512, options), mapped;
    ASSERT_TRUE (bare.isValid() && mapped.isValid());

    bare.send ({ bare.setHrtf (listener) });
    const auto heard = bare.render (testSignal(), 512);
    EXPECT_GT (*std::max_element (heard[0].begin(), heard[0].end()), 0.01f);
    EXPECT_EQ (largestDifference (heard, mapped.render (testSignal(), 512)), 0.0);
    EXPECT_TRUE (bare.told().empty());
    EXPECT_TRUE (bare.save().values.empty());
    EXPECT_EQ (bare.restore ({}), LV2_STATE_SUCCESS);
}

} // namespace
