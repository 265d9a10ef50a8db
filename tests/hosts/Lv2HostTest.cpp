// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Loads the built LV2 bundle as a host does (its dsp.ttl, dlopen, lv2_descriptor, the state
// interface) and checks what a host sees: the parameters as control ports that it sets, saves
// and restores, and the sound that follows from them. No framework code here: only the LV2 C
// interface.

#include <gtest/gtest.h>

#include "Lv2Bundle.h"
#include "SharedLibrary.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace corvane::test;

constexpr const char* pluginUri = "https://kestrune.example/plugins/corvane";
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

const std::array<std::string, 5> parameterSymbols { "azimuth", "elevation", "distance", "width", "gain" };

const std::string& dspTtl()
{
    static const std::string text = readFile (std::string (CORVANE_LV2_BUNDLE) + "/dsp.ttl");
    return text;
}

const std::vector<PortDeclaration>& declaredPorts()
{
    static const auto ports = readPorts (dspTtl());
    return ports;
}

int portIndex (const std::string& symbol)
{
    return findPortIndex (declaredPorts(), symbol);
}

//==============================================================================
/** The host's URI map: every URI gets the next number. */
struct UridMap
{
    LV2_URID map (const char* uri)
    {
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) (i + 1);
        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    static LV2_URID mapCallback (LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<UridMap*> (handle)->map (uri);
    }

    std::vector<std::string> uris;
};

UridMap& urids()
{
    static UridMap map;
    return map;
}

const LV2_Descriptor* descriptor()
{
    static const LV2_Descriptor* instance = []() -> const LV2_Descriptor*
    {
        void* library = corvane::test::openLibrary (CORVANE_LV2_LIBRARY);
        if (library == nullptr)
            return nullptr;
        auto entry = corvane::test::findFunction<const LV2_Descriptor* (*) (uint32_t)> (library, "lv2_descriptor");
        return entry != nullptr ? entry (0) : nullptr;
    }();
    return instance;
}

/** A saved state: the plug-in's properties and the host's control port values. */
struct SavedState
{
    struct Property
    {
        uint32_t type, flags;
        std::vector<char> bytes;
    };

    std::map<uint32_t, Property> properties;
    std::array<float, 5> portValues {};

    static LV2_State_Status store (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t flags)
    {
        const auto* bytes = static_cast<const char*> (value);
        static_cast<SavedState*> (handle)->properties[key] = { type, flags, { bytes, bytes + size } };
        return LV2_STATE_SUCCESS;
    }

    static const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto& properties = static_cast<SavedState*> (handle)->properties;
        const auto found = properties.find (key);
        if (found == properties.end())
            return nullptr;
        *size = found->second.bytes.size();
        *type = found->second.type;
        *flags = found->second.flags;
        return found->second.bytes.data();
    }
};

//==============================================================================
/** One instance of the plug-in with every port connected to the host's own buffers. */
class Instance
{
public:
    explicit Instance (bool connectParameterPorts = true)
    {
        features = { &mapFeature, &optionsFeature, &boundedBlockLengthFeature, nullptr };
        handle = descriptor()->instantiate (descriptor(), sampleRate, CORVANE_LV2_BUNDLE, features.data());
        if (handle == nullptr)
            return;

        for (const auto& port : declaredPorts())
        {
            if (port.types.find ("lv2:ControlPort") != std::string::npos)
                controls[port.index] = std::isnan (port.defaultValue) ? 0.0f : port.defaultValue;
            else if (port.types.find ("lv2:AudioPort") != std::string::npos)
                audio[port.index].assign (blockSize, 0.0f);
        }

        for (auto& [index, value] : controls)
            if (connectParameterPorts || !isParameterPort (index))
                descriptor()->connect_port (handle, (uint32_t) index, &value);

        for (auto& [index, buffer] : audio)
            descriptor()->connect_port (handle, (uint32_t) index, buffer.data());

        descriptor()->connect_port (handle, (uint32_t) portIndex ("in"), eventsIn.data());
        descriptor()->connect_port (handle, (uint32_t) portIndex ("out"), eventsOut.data());
        descriptor()->activate (handle);
    }

    ~Instance()
    {
        if (handle != nullptr)
        {
            descriptor()->deactivate (handle);
            descriptor()->cleanup (handle);
        }
    }

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    bool isValid() const { return handle != nullptr; }

    void connectParameterPorts()
    {
        for (const auto& symbol : parameterSymbols)
            descriptor()->connect_port (handle, (uint32_t) portIndex (symbol), &controls[portIndex (symbol)]);
    }

    float& port (int parameter) { return controls[portIndex (parameterSymbols[(size_t) parameter])]; }

    void setPorts (const std::array<float, 5>& values)
    {
        for (int i = 0; i < 5; ++i)
            port (i) = values[(size_t) i];
    }

    std::array<float, 5> portValues()
    {
        std::array<float, 5> values {};
        for (int i = 0; i < 5; ++i)
            values[(size_t) i] = port (i);
        return values;
    }

    void run()
    {
        auto* in = reinterpret_cast<LV2_Atom_Sequence*> (eventsIn.data());
        in->atom.type = urids().map (LV2_ATOM__Sequence);
        in->atom.size = sizeof (LV2_Atom_Sequence_Body);
        in->body = {};
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (eventsOut.data());
        out->atom.type = urids().map (LV2_ATOM__Chunk);
        out->atom.size = (uint32_t) (eventsOut.size() * sizeof (eventsOut[0]) - sizeof (LV2_Atom));
        descriptor()->run (handle, blockSize);
    }

    /** Both inputs at 1 until every glide has settled; the last sample of the four outputs. */
    std::array<float, 4> render()
    {
        for (int block = 0; block < 12; ++block)
        {
            for (const auto* symbol : { "audio_in_1", "audio_in_2" })
                std::fill (audio[portIndex (symbol)].begin(), audio[portIndex (symbol)].end(), 1.0f);
            run();
        }

        std::array<float, 4> result {};
        for (int channel = 0; channel < 4; ++channel)
            result[(size_t) channel] = audio[portIndex ("audio_out_" + std::to_string (channel + 1))].back();
        return result;
    }

    const LV2_State_Interface& state() const
    {
        return *static_cast<const LV2_State_Interface*> (descriptor()->extension_data (LV2_STATE__interface));
    }

    /** What a host saves: the plug-in's properties and the port values it holds itself. */
    SavedState save()
    {
        SavedState saved;
        EXPECT_EQ (state().save (handle, SavedState::store, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data()), LV2_STATE_SUCCESS);
        saved.portValues = portValues();
        return saved;
    }

    LV2_State_Status restoreProperties (SavedState& saved)
    {
        return state().restore (handle, SavedState::retrieve, &saved, 0, features.data());
    }

private:
    static bool isParameterPort (int index)
    {
        for (const auto& symbol : parameterSymbols)
            if (portIndex (symbol) == index)
                return true;
        return false;
    }

    LV2_URID_Map map { &urids(), UridMap::mapCallback };
    int32_t maxBlockLength = blockSize;
    LV2_Options_Option options[2] {
        { LV2_OPTIONS_INSTANCE, 0, urids().map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urids().map (LV2_ATOM__Int), &maxBlockLength },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    LV2_Feature boundedBlockLengthFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    std::vector<const LV2_Feature*> features;

    LV2_Handle handle = nullptr;
    std::map<int, float> controls;
    std::map<int, std::vector<float>> audio;
    std::vector<uint64_t> eventsIn = std::vector<uint64_t> (1024);
    std::vector<uint64_t> eventsOut = std::vector<uint64_t> (4096);
};

//==============================================================================
/** The four ambiX outputs for both inputs at 1, as the processor's parameters place the pair:
    azimuth (0.5 - a) turns spread by +-width/4 turns, elevation max(e, floor) - 0.5 half-turns
    with the floor rising inside 1 m, no distance attenuation, gain g * 100 - 90 dB. */
std::array<double, 4> expectedOutputs (const std::array<float, 5>& p)
{
    const double azimuth = (0.5 - p[0]) * 2.0 * M_PI;
    const double floor = p[2] < 0.25f ? (0.25 - p[2]) * 4.0 : 0.0;
    const double elevation = (std::max ((double) p[1], floor) - 0.5) * M_PI;
    const double spread = std::cos (p[3] * 0.25 * 2.0 * M_PI);
    const double gain = std::pow (10.0, (p[4] * 100.0 - 90.0) / 20.0);
    return { gain,
             gain * std::sin (azimuth) * spread * std::cos (elevation),
             gain * std::sin (elevation),
             gain * std::cos (azimuth) * spread * std::cos (elevation) };
}

void expectRenders (Instance& instance, const std::array<float, 5>& parameters, const char* what)
{
    const auto rendered = instance.render();
    const auto expected = expectedOutputs (parameters);
    for (size_t channel = 0; channel < 4; ++channel)
        EXPECT_NEAR (rendered[channel], expected[channel], 2.0e-4) << what << ", channel "
                                                                   << "WYZX"[channel];
}

// Two settings that differ from the defaults and from each other in every parameter; the
// second one's distance raises the elevation (so Distance shows in the sound).
const std::array<float, 5> defaults { 0.5f, 0.5f, 0.25f, 0.0f, 0.9f };
const std::array<float, 5> first { 0.3f, 0.7f, 0.5f, 0.4f, 0.8f };
const std::array<float, 5> second { 0.65f, 0.2f, 0.1f, 0.2f, 0.86f };

class Lv2HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (descriptor(), nullptr) << corvane::test::lastLibraryError();
        ASSERT_STREQ (descriptor()->URI, pluginUri);
        ASSERT_FALSE (declaredPorts().empty()) << "no ports in " << CORVANE_LV2_BUNDLE << "/dsp.ttl";
    }
};

//==============================================================================
TEST_F (Lv2HostTest, DeclaresTheParametersAsControlPortsAfterTheFrameworksPorts)
{
    const char* names[] = { "Azimuth", "Elevation", "Distance", "Width", "Gain" };

    int highestOther = -1;
    std::set<int> indices;
    for (const auto& port : declaredPorts())
    {
        EXPECT_TRUE (indices.insert (port.index).second) << "index " << port.index << " twice";
        if (std::find (parameterSymbols.begin(), parameterSymbols.end(), port.symbol) == parameterSymbols.end())
            highestOther = std::max (highestOther, port.index);
    }

    // Indices 0..n-1, the parameters last and in their order.
    EXPECT_EQ (*indices.rbegin(), (int) indices.size() - 1);

    for (size_t i = 0; i < parameterSymbols.size(); ++i)
    {
        SCOPED_TRACE (parameterSymbols[i]);
        const auto& port = *std::find_if (declaredPorts().begin(), declaredPorts().end(), [&] (const PortDeclaration& p)
                                          { return p.symbol == parameterSymbols[i]; });
        EXPECT_EQ (port.index, highestOther + 1 + (int) i);
        EXPECT_EQ (port.types, "lv2:InputPort , lv2:ControlPort ");
        EXPECT_EQ (port.name, names[i]);
        EXPECT_EQ (port.defaultValue, defaults[i]);
        EXPECT_EQ (port.minimum, 0.0f);
        EXPECT_EQ (port.maximum, 1.0f);
    }

    // Each parameter is declared once: no LV2 properties besides the ports.
    for (const auto* declaration : { "lv2:Parameter", "patch:writable", "patch:readable" })
        EXPECT_EQ (dspTtl().find (declaration), std::string::npos) << declaration;
}

TEST_F (Lv2HostTest, PortValuesReachTheProcessor)
{
    Instance instance;
    ASSERT_TRUE (instance.isValid());
    expectRenders (instance, defaults, "defaults");

    instance.setPorts (first);
    expectRenders (instance, first, "first setting");

    instance.setPorts (second);
    expectRenders (instance, second, "second setting");

    // A value that is not a number or infinite changes nothing.
    instance.port (0) = std::numeric_limits<float>::quiet_NaN();
    instance.port (4) = std::numeric_limits<float>::infinity();
    expectRenders (instance, second, "after values that are not finite");
}

TEST_F (Lv2HostTest, PortsSetBeforeTheFirstRunAreObeyed)
{
    Instance instance;
    ASSERT_TRUE (instance.isValid());
    instance.setPorts (first);
    expectRenders (instance, first, "set before the first run");
}

// The host's ports are its record of the parameters and what it shows: after a restore they
// are what plays, whether the host writes the saved values, values of its own or none at all.
TEST_F (Lv2HostTest, AfterARestoreThePortsAreWhatPlays)
{
    SavedState saved;
    {
        Instance original;
        ASSERT_TRUE (original.isValid());
        original.setPorts (first);
        original.render();
        saved = original.save();
        ASSERT_FALSE (saved.properties.empty());
    }

    // A host that restores the properties and then the saved port values (as lilv does).
    {
        Instance restored;
        ASSERT_TRUE (restored.isValid());
        restored.setPorts (second);
        restored.render();
        ASSERT_EQ (restored.restoreProperties (saved), LV2_STATE_SUCCESS);
        restored.setPorts (saved.portValues);
        expectRenders (restored, first, "properties, then port values");
        EXPECT_EQ (restored.portValues(), first);
    }

    // A host that keeps the values it shows (a state saved without port values, or one whose
    // port values differ from the plug-in's own), and whose user then sets the value on display
    // and another.
    {
        Instance restored;
        ASSERT_TRUE (restored.isValid());
        restored.render();
        restored.setPorts (second);
        ASSERT_EQ (restored.restoreProperties (saved), LV2_STATE_SUCCESS);
        expectRenders (restored, second, "no port values written after the restore");

        restored.port (4) = second[4];
        expectRenders (restored, second, "the value on display set again");

        restored.port (4) = 0.6f;
        auto expected = second;
        expected[4] = 0.6f;
        expectRenders (restored, expected, "a port changed after the restore");
    }

    // A host that restores before it connects the ports.
    {
        Instance restored (false);
        ASSERT_TRUE (restored.isValid());
        ASSERT_EQ (restored.restoreProperties (saved), LV2_STATE_SUCCESS);
        restored.setPorts (second);
        restored.connectParameterPorts();
        expectRenders (restored, second, "restored before the ports were connected");

        restored.port (0) = 0.45f;
        auto expected = second;
        expected[0] = 0.45f;
        expectRenders (restored, expected, "a port changed after the restore");
    }
}

TEST_F (Lv2HostTest, AStateWithoutOurPropertiesChangesNothing)
{
    Instance instance;
    ASSERT_TRUE (instance.isValid());
    instance.setPorts (first);
    instance.render();

    SavedState empty;
    EXPECT_NE (instance.restoreProperties (empty), LV2_STATE_SUCCESS);

    // The ports still rule: a host applying a preset of port values alone is obeyed.
    instance.setPorts (second);
    expectRenders (instance, second, "port values of a preset without properties");
}

} // namespace
