// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

/** The XML text a freshly made instance saves, byte for byte: 523 bytes. Hosts keep these
    bytes in their projects, so tests at every level compare against this one copy. */
inline constexpr const char* freshStateXml =
    "<Root><Gain>0.9</Gain><Azi>0.5</Azi><Ele>0.5</Ele><Dist>0.25</Dist><Width>0</Width>"
    "<idxGUI>0</idxGUI><idxOutputConfig>1</idxOutputConfig><idxDistAttenuationFactor>0</idxDistAttenuationFactor>"
    "<transparentWindowX>100</transparentWindowX><transparentWindowY>100</transparentWindowY>"
    "<transparentWindowWidth>535</transparentWindowWidth><transparentWindowHeight>320</transparentWindowHeight>"
    "<transparentWindowIsVisible>0</transparentWindowIsVisible><widgetColour>ff0b72f2</widgetColour>"
    "<widgetIsVisible>1</widgetIsVisible></Root>";
