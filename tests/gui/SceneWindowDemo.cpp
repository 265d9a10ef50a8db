// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Two instances in one process with the shared scene window shown, for driving the window with
// a real mouse. Every 100 ms it writes the content's screen bounds and both instances' Azimuth
// and Elevation to the status file; it quits when the quit file appears, or after a minute.
//
//   scene_window_demo <status file> <quit file>

#include "processor/QuellmarAudioProcessor.h"
#include "processor/SceneRegistry.h"
#include "processor/SceneWindowState.h"
#include "scene/TransparentPadGUI.h"
#include "scene/TransparentWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class StatusWriter : private juce::Timer
{
public:
    StatusWriter (juce::File statusFile, juce::File quitFile, std::vector<QuellmarAudioProcessor*> instancesToReport)
        : status (std::move (statusFile)), quit (std::move (quitFile)), instances (std::move (instancesToReport))
    {
        startTimer (100);
    }

private:
    void timerCallback() override
    {
        juce::String text;

        if (sceneWindowContent != nullptr)
        {
            const auto bounds = sceneWindowContent->getScreenBounds();
            text << "content " << bounds.getX() << " " << bounds.getY() << " " << bounds.getWidth() << " " << bounds.getHeight() << "\n";

            // The window's own background, read back from a snapshot at a place where nothing
            // else is drawn (between the pad's grid lines, away from both sources), and whether
            // the desktop can show a translucent window at all: the framework makes the
            // background opaque where it cannot.
            if (sceneWindow != nullptr)
            {
                const auto place = sceneWindow->getLocalPoint (sceneWindowContent,
                                                               juce::Point<int> (bounds.getWidth() * 19 / 100, bounds.getHeight() / 5));
                const auto pixel = sceneWindow->createComponentSnapshot ({ place.x, place.y, 1, 1 }).getPixelAt (0, 0);
                text << "background " << (juce::int64) pixel.getARGB() << " " << (int) juce::Desktop::canUseSemiTransparentWindows() << "\n";
            }
        }

        for (size_t i = 0; i < instances.size(); ++i)
            text << "instance" << (int) i << " " << instances[i]->getParameter (0) << " " << instances[i]->getParameter (1) << "\n";

        text << "labels " << (sceneShowsTrackNames ? 1 : 0) << "\n";

        status.replaceWithText (text);

        if (quit.exists() || ++ticks > 600)
            juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    juce::File status, quit;
    std::vector<QuellmarAudioProcessor*> instances;
    int ticks = 0;
};
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 3 && !(argc == 4 && juce::String (argv[3]) == "names"))
        return 2;

    juce::ScopedJuceInitialiser_GUI framework;

    QuellmarAudioProcessor first, second;
    first.widgetColour = 0xffe02020;
    first.setParameter (QuellmarAudioProcessor::azimuthIndex, 0.25f);
    first.setParameter (QuellmarAudioProcessor::distanceIndex, 0.5f);
    second.widgetColour = 0xff20c040;
    second.setParameter (QuellmarAudioProcessor::azimuthIndex, 0.75f);
    second.setParameter (QuellmarAudioProcessor::elevationIndex, 0.7f);
    second.setParameter (QuellmarAudioProcessor::distanceIndex, 0.5f);

    if (argc == 4)
    {
        juce::AudioProcessor::TrackProperties track;
        track.name = "Lead vocal";
        track.colour = juce::Colour (0xffe02020);
        first.updateTrackProperties (track);
    }

    transparentWindowIsVisible = true;
    first.prepareToPlay (48000.0, 512);
    second.prepareToPlay (48000.0, 512);

    StatusWriter writer (juce::File (juce::String (argv[1])), juce::File (juce::String (argv[2])), { &first, &second });
    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}
