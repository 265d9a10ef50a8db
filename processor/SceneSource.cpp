// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SceneSource.h"

#include "QuellmarAudioProcessor.h"

SceneSource::SceneSource (QuellmarAudioProcessor& processor)
    : azimuth (processor.getParameter (QuellmarAudioProcessor::azimuthIndex)),
      elevation (processor.getParameter (QuellmarAudioProcessor::elevationIndex)),
      distance (processor.getParameter (QuellmarAudioProcessor::distanceIndex)),
      width (processor.getParameter (QuellmarAudioProcessor::widthIndex)),
      padX (azimuth),
      padY (1.0f - elevation),
      owner (&processor),
      trackName (processor.getTrackName())
{
}

void SceneSource::reloadFromOwner()
{
    azimuth = owner->getParameter (QuellmarAudioProcessor::azimuthIndex);
    elevation = owner->getParameter (QuellmarAudioProcessor::elevationIndex);
    distance = owner->getParameter (QuellmarAudioProcessor::distanceIndex);
    width = owner->getParameter (QuellmarAudioProcessor::widthIndex);
    padX = azimuth;
    padY = 1.0f - elevation;
    markerColour = owner->getWidgetColour();
    dotColour = distance < 0.25f ? juce::Colour (nearColour) : markerColour;
    trackName = owner->getTrackName();
}
