// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// The scene window's side of remote control, without a display: the panel writes the user's
// settings and reopens the endpoint; the pad names each source's object number and keeps a
// right-click from moving anything.

#include "RemoteTestSupport.h"

#include "scene/PadMulti.h"
#include "scene/RemoteControlPanel.h"

using namespace corvane;
using namespace corvane::test;

namespace
{
class RemoteControlPanelTest : public RemoteTestFixture
{
protected:
    // Finds a direct child by both name and type. It throws instead of returning null, so a
    // renamed control fails the test at once and callers can use the reference unchecked.
    template<typename Type>
    Type& child (const juce::String& name)
    {
        for (auto* component : panel.getChildren())
            if (component->getName() == name)
                if (auto* typed = dynamic_cast<Type*> (component))
                    return *typed;

        throw std::runtime_error ("no child " + name.toStdString());
    }

    /** The settings file as the framework writes it: name -> value. */
    std::map<juce::String, juce::String> settingsFile()
    {
        // Read from disk on each call, so a check sees what was really written. Without a readable
        // file the map is empty, and looking up a missing name gives an empty string.
        std::map<juce::String, juce::String> values;
        if (auto xml = juce::XmlDocument::parse (RemoteControl::getSettingsFile()))
            for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
                values[value->getStringAttribute ("name")] = value->getStringAttribute ("val");
        return values;
    }

    // Calls the return-key handler directly, because without a display no editor has the keyboard
    // focus. The panel must have set that handler, or the call throws.
    void type (juce::TextEditor& editor, const juce::String& text)
    {
        editor.setText (text, true);
        editor.onReturnKey();
    }

    // Belongs to the derived fixture, so it is built after the base fixture's members and
    // destroyed before them.
    RemoteControlPanel panel;
};

TEST_F (RemoteControlPanelTest, ShowsTheSettingsAndWritesEachChange)
{
    auto instance = makeInstance();
    // Opening loads the stored settings into the controls, so the checks below see the defaults:
    // off, port 4001, loopback only, no feedback.
    panel.open();
    EXPECT_TRUE (panel.isVisible());

    auto& enabled = child<juce::ToggleButton> ("remoteEnabled");
    auto& port = child<juce::TextEditor> ("remotePort");
    auto& bindAddress = child<juce::ComboBox> ("remoteBindAddress");
    auto& feedback = child<juce::TextEditor> ("remoteFeedback");
    auto& status = child<juce::Label> ("remoteStatus");

    EXPECT_FALSE (enabled.getToggleState());
    EXPECT_EQ (port.getText(), "4001");
    EXPECT_EQ (bindAddress.getText(), "This computer only (127.0.0.1)");
    EXPECT_EQ (feedback.getText(), "");
    EXPECT_EQ (status.getText(), "remote control is off");

    // A port found free at run time, so the test does not depend on what else is running. It is
    // typed while remote control is off, so only the file changes.
    const int freePortNumber = freePort();
    type (port, juce::String (freePortNumber));
    EXPECT_EQ (settingsFile()["oscPort"], juce::String (freePortNumber));
    EXPECT_EQ (settingsFile()["oscEnabled"], "0");

    click (enabled);
    EXPECT_EQ (settingsFile()["oscEnabled"], "1");
    EXPECT_EQ (status.getText(), "listening on 127.0.0.1:" + juce::String (freePortNumber));
    // Trying to bind the port shows that the socket is really held; the status text alone could
    // claim it.
    EXPECT_FALSE (canBind (freePortNumber));

    // Sent synchronously so that the panel has saved and reopened the endpoint before the next
    // line looks.
    bindAddress.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (settingsFile()["oscBindAddress"], "0.0.0.0");
    EXPECT_EQ (status.getText(), "listening on 0.0.0.0:" + juce::String (freePortNumber) + " (all network interfaces)");
    bindAddress.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (settingsFile()["oscBindAddress"], "127.0.0.1");

    // What does not read as host:port is not taken.
    type (feedback, "nowhere");
    // The refused text is replaced by the stored value, here empty, so the field does not show
    // something that is not in force.
    EXPECT_EQ (feedback.getText(), "");
    EXPECT_EQ (settingsFile()["oscFeedback"], "");
    type (feedback, "127.0.0.1:9000");
    EXPECT_EQ (settingsFile()["oscFeedback"], "127.0.0.1:9000");

    type (port, "70000");
    // Ports end at 65535, so 70000 is refused and the field goes back to the port in use.
    EXPECT_EQ (port.getText(), juce::String (freePortNumber));

    click (enabled);
    EXPECT_EQ (settingsFile()["oscEnabled"], "0");
    EXPECT_EQ (status.getText(), "remote control is off");
    // Switching off has to release the port at once, not only when the instance goes.
    EXPECT_TRUE (canBind (freePortNumber));

    // Nothing of it reaches the instance's saved state.
    juce::MemoryBlock blob;
    instance->getStateInformation (blob);
    // The state has a fixed length, which an added port, address or feedback target would change.
    EXPECT_EQ (blob.getSize(), 532u);
}

TEST_F (RemoteControlPanelTest, TheListShowsItsTextAndMenuInTheLabelsSize)
{
    auto instance = makeInstance();
    panel.open();

    const auto labelHeight = child<juce::Label> ("bindLabel").getFont().getHeight();
    auto& list = child<juce::ComboBox> ("remoteBindAddress");
    int shown = 0;

    // A combo box draws its current text through a label of its own, which is reached here as a
    // child.
    for (auto* component : list.getChildren())
        if (auto* text = dynamic_cast<juce::Label*> (component))
        {
            EXPECT_EQ (text->getFont().getHeight(), labelHeight);
            ++shown;
        }

    // Guards the loop above: if no label were found, its font check would never run and the test
    // would pass without checking anything.
    EXPECT_EQ (shown, 1);
    // The popup menu is no child of the box and takes its font from the look-and-feel, so it is
    // checked there.
    EXPECT_EQ (list.getLookAndFeel().getPopupMenuFont().getHeight(), labelHeight);
}

TEST_F (RemoteControlPanelTest, ShowsWhyItIsNotListening)
{
    juce::DatagramSocket otherProgram (false);
    // Set before binding, since it decides whether a second socket may share the port; with
    // sharing allowed there would be no conflict to report.
    otherProgram.setEnablePortReuse (false);
    // Port 0 lets the system choose a free one, which is then written to the settings before the
    // instance starts and tries to open it.
    ASSERT_TRUE (otherProgram.bindToPort (0, "127.0.0.1"));
    writeSettings (otherProgram.getBoundPort());

    auto instance = makeInstance();
    panel.open();
    // The switch shows what the user asked for, not whether it worked; the reason for the failure
    // is in the status text.
    EXPECT_TRUE (child<juce::ToggleButton> ("remoteEnabled").getToggleState());
    EXPECT_EQ (child<juce::Label> ("remoteStatus").getText(), "port " + juce::String (otherProgram.getBoundPort()) + " is in use by another program");
    EXPECT_EQ (child<juce::Label> ("remoteCounts").getText(), "messages received: 0, ignored: 0");
}

//==============================================================================
TEST_F (RemoteControlPanelTest, TheHoveredSourceNamesItsObjectNumber)
{
    QuellmarAudioProcessor first, second;
    second.setParameter (QuellmarAudioProcessor::azimuthIndex, 0.75f);
    // The pad draws from the registry, so the new azimuth has to be taken over there before the
    // pointer can find the source.
    sceneRegistry.refresh();

    PadMulti pad;
    // The pad spreads azimuth over its width: 0.75 of 400 is x = 300 for the second source, and
    // the default 0.5 is x = 200 for the first. Level elevation is half the height, 150.
    pad.setSize (400, 300);

    pad.mouseMove (mouseAt (pad, 300.0f, 150.0f));
    EXPECT_EQ (pad.getTooltip(), "Object 2  (OSC /adm/obj/2, /corvane/2)");
    pad.mouseMove (mouseAt (pad, 200.0f, 150.0f));
    EXPECT_EQ (pad.getTooltip(), "Object 1  (OSC /adm/obj/1, /corvane/1)");
    // Far from both sources the text has to be cleared, not left at the last one hovered.
    pad.mouseMove (mouseAt (pad, 20.0f, 20.0f));
    EXPECT_EQ (pad.getTooltip(), "");
}

TEST_F (RemoteControlPanelTest, ARightClickOnASourceMovesNothing)
{
    PreparedProcessor processor;
    RecordingHost host (&processor);
    sceneRegistry.refresh();

    PadMulti pad;
    pad.setSize (400, 300);

    // Builds events with only the right button held, all with the press at (200, 150), where the
    // source is.
    const auto rightButton = [&pad] (float x, float y, bool dragged)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, juce::ModifierKeys::rightButtonModifier, 1.0f, juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &pad, &pad, now, { 200.0f, 150.0f }, now, 1, dragged);
    };

    pad.mouseMove (mouseAt (pad, 200.0f, 150.0f));
    pad.mouseDown (rightButton (200.0f, 150.0f, false));
    // If the drag were followed, x = 260 would set the azimuth to 260/400 = 0.65.
    pad.mouseDrag (rightButton (260.0f, 100.0f, true));
    pad.mouseUp (rightButton (260.0f, 100.0f, true));

    // Not even an empty gesture may reach the host, as some hosts record a touch from it.
    EXPECT_TRUE (host.calls.empty());
    EXPECT_EQ (processor.getParameter (0), 0.5f);

    // The left button still drags, inside its gestures.
    pad.mouseDown (mouseAt (pad, 200.0f, 150.0f));
    // The same source dragged to x = 300 gives 300/400 = 0.75, so the right-click left the pad
    // ready for normal use.
    pad.mouseDrag (mouseAt (pad, 300.0f, 150.0f, 1, true));
    pad.mouseUp (mouseAt (pad, 300.0f, 150.0f));
    EXPECT_EQ (processor.getParameter (0), 0.75f);
    EXPECT_EQ (host.openGestures(), std::vector<int> (8, 0));
}
} // namespace
