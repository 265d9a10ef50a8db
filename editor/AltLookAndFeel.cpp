// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AltLookAndFeel.h"

#include "HiDpiImages.h"

#include <BinaryData.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <cmath>

namespace
{
// Draws the editor's buttons, combo boxes, image buttons and knobs in place of the framework's
// stock look. The constructor fills a colour table that the framework and drawComboBox look up by
// id at paint time, so a component can still override single colours. Text in the default
// sans-serif font is routed to one embedded typeface, which is how the plain 14-pixel fonts
// returned here get their face. Bitmaps go through HiDpiImages, and a knob is painted by turning
// its position into a frame number and copying that frame out of a filmstrip.
constexpr float textHeight = 14.0f;

/** Decoding the font is costly and the typeface never changes, so the whole process shares
    one: painting asks for it many times a second. */
juce::Typeface::Ptr embeddedRobotoRegular()
{
    // Built on the first call and kept until the process ends; initialisation of a local static
    // runs once even if several threads arrive together.
    static const juce::Typeface::Ptr typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::RobotoRegular_ttf,
                                                                                         (size_t) BinaryData::RobotoRegular_ttfSize);
    return typeface;
}
} // namespace

AltLookAndFeel::AltLookAndFeel()
{
    // Colours are written alpha first: 0xff is opaque, 0xbf about 75 percent, and 0x00, as for the
    // colour selector's background, fully transparent.
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff000000));
    setColour (juce::ComboBox::buttonColourId, juce::Colour (0xff000000));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xfff5f5f5));
    setColour (juce::ComboBox::arrowColourId, juce::Colour (0xffffffff));
    setColour (juce::ComboBox::textColourId, juce::Colour (0xffffffff));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xbf5ec5da));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xbf5ec5da));
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xffffffff));
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffffffff));
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffffff));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));
    setColour (juce::ColourSelector::backgroundColourId, juce::Colour (0x00ffffff));
}

AltLookAndFeel::~AltLookAndFeel() = default;

juce::Typeface::Ptr AltLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Only the typeface name is compared, so bold or italic requests for the default font also get
    // the regular face. A font that names its own typeface goes to the framework.
    if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
        return embeddedRobotoRegular();

    return juce::LookAndFeel::getTypefaceForFont (font);
}

void AltLookAndFeel::drawButtonBackground (juce::Graphics& g,
                                           juce::Button& button,
                                           const juce::Colour& backgroundColour,
                                           bool shouldDrawButtonAsHighlighted,
                                           bool shouldDrawButtonAsDown)
{
    // Focus shows as stronger saturation, which does nothing to a white or grey base since its
    // saturation is zero. Disabling a button lowers its opacity from 0.9 to 0.5.
    auto baseColour = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                          .withMultipliedAlpha (button.isEnabled() ? 0.9f : 0.5f);

    // Pressed wins over highlighted, as a pressed button is normally under the mouse as well.
    if (shouldDrawButtonAsDown)
        baseColour = baseColour.contrasting (0.2f);
    else if (shouldDrawButtonAsHighlighted)
        baseColour = baseColour.contrasting (0.1f);

    // One pixel less, together with the 0.5 offset below, centres the 1-pixel stroke on pixel
    // middles: at a width of 80 the path runs from 0.5 to 79.5 and the stroke fills exactly 0 to
    // 80.
    const auto width = (float) button.getWidth() - 1.0f;
    const auto height = (float) button.getHeight() - 1.0f;

    // Besides skipping buttons with no area to fill, this keeps the division by height below away
    // from zero.
    if (width > 0.0f && height > 0.0f)
    {
        // A corner stays square where the button joins a neighbour on either of its edges.
        const auto flatOnLeft = button.isConnectedOnLeft();
        const auto flatOnRight = button.isConnectedOnRight();
        const auto flatOnTop = button.isConnectedOnTop();
        const auto flatOnBottom = button.isConnectedOnBottom();
        const auto cornerSize = 4.0f;

        juce::Path outline;
        // The four flags are top left, top right, bottom left and bottom right, so a neighbour on
        // the left squares both left corners.
        outline.addRoundedRectangle (0.5f,
                                     0.5f,
                                     width,
                                     height,
                                     cornerSize,
                                     cornerSize,
                                     !(flatOnLeft || flatOnTop),
                                     !(flatOnRight || flatOnTop),
                                     !(flatOnLeft || flatOnBottom),
                                     !(flatOnRight || flatOnBottom));

        const auto brightness = baseColour.getBrightness();

        g.setGradientFill (juce::ColourGradient (baseColour.brighter (0.2f), 0.0f, 0.0f, baseColour.darker (0.25f), 0.0f, height, false));
        g.fillPath (outline);

        // Squaring the brightness makes the inner sheen fade quickly on dark buttons: at alpha 0.9
        // it has opacity 0.36 for brightness 1 but only 0.09 for brightness 0.5.
        g.setColour (juce::Colours::white.withAlpha (0.4f * baseColour.getFloatAlpha() * brightness * brightness));
        // Moves the outline down a pixel and then squeezes it, so the sheen falls inside the
        // border: for a height of 20 the factor is 0.92, and the edges at 0.5 and 20.5 go to 1.38
        // and 19.78.
        g.strokePath (outline,
                      juce::PathStrokeType (1.0f),
                      juce::AffineTransform::translation (0.0f, 1.0f).scaled (1.0f, (height - 1.6f) / height));

        // Drawn last to cover the sheen where they meet, and in full white even when the button is
        // disabled.
        g.setColour (juce::Colours::white);
        g.strokePath (outline, juce::PathStrokeType (1.0f));
    }

    // Stands outside the size check and follows the component's bounds, so the red frame has
    // square corners even around a rounded button.
    if (button.getToggleState())
    {
        g.setColour (juce::Colour (0xe6ff0000));
        g.drawRect (0, 0, button.getWidth(), button.getHeight(), 1);
    }
}

juce::Font AltLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    // The button height passed in is ignored, so taller buttons do not get larger text.
    return juce::Font (textHeight);
}

// The unnamed flag is the pressed state, which is ignored: the box looks the same while held down.
void AltLookAndFeel::drawComboBox (juce::Graphics& g,
                                   int width,
                                   int height,
                                   bool,
                                   int buttonX,
                                   int buttonY,
                                   int buttonW,
                                   int buttonH,
                                   juce::ComboBox& box)
{
    g.fillAll (box.findColour (juce::ComboBox::backgroundColourId));

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRect (0, 0, width, height, 1);

    const auto x = (float) buttonX;
    const auto y = (float) buttonY;
    const auto w = (float) buttonW;
    const auto h = (float) buttonH;

    juce::Path arrows;
    // Corners are fractions of the button area, so the arrows scale with it. In a 20 by 20 area at
    // the origin the upper one has its tip at (10, 5) and its base at y 9 from x 6 to 14; the
    // lower one mirrors it, with its tip at y 15 and base at y 11.
    arrows.addTriangle (x + w * 0.5f, y + h * 0.25f, x + w * 0.7f, y + h * 0.45f, x + w * 0.3f, y + h * 0.45f);
    arrows.addTriangle (x + w * 0.5f, y + h * 0.75f, x + w * 0.7f, y + h * 0.55f, x + w * 0.3f, y + h * 0.55f);

    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withMultipliedAlpha (0.7f));
    g.fillPath (arrows);
}

juce::Font AltLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (textHeight);
}

juce::Slider::SliderLayout AltLookAndFeel::getSliderLayout (juce::Slider&)
{
    // The knob strip's sliders all share one size, so the layout is fixed.
    juce::Slider::SliderLayout layout;
    // The two areas overlap on purpose of the numbers alone: the text box reaches x 35 while the
    // slider starts at x 25, so they share a 10-pixel strip at the slider's lower left.
    layout.sliderBounds = { 25, 0, 48, 48 };
    layout.textBoxBounds = { 0, 32, 35, 15 };
    return layout;
}

void AltLookAndFeel::drawImageButton (juce::Graphics& g,
                                      juce::Image* image,
                                      int imageX,
                                      int imageY,
                                      int imageW,
                                      int imageH,
                                      const juce::Colour& overlayColour,
                                      float imageOpacity,
                                      juce::ImageButton& button)
{
    // The framework stretches whatever image it gets into the same rectangle.
    auto shown = image != nullptr ? HiDpiImages::forContext (g, *image) : juce::Image();
    // A null image is passed on as null rather than as the address of an empty one, so the base
    // class still sees that there is none. The pointer refers to a local and is good only for this
    // call.
    LookAndFeel_V3::drawImageButton (g, image != nullptr ? &shown : nullptr, imageX, imageY, imageW, imageH, overlayColour, imageOpacity, button);
}

// Maps a position from 0 to 1 to a frame from 0 to filmstripLastFrame, clamping whatever lies
// outside. Rounding down means the last frame is reached only at 1: if the last frame were 100,
// 0.999 would give 99.
int AltLookAndFeel::filmstripFrameFor (float sliderPos)
{
    const auto frame = std::floor (sliderPos * (float) filmstripLastFrame);

    // Written so that NaN lands on the first frame too.
    if (!(frame > 0.0f))
        return 0;

    // The limit is tested while the value is still a float, because converting an infinite or
    // oversized float to int is undefined.
    return frame < (float) filmstripLastFrame ? (int) frame : filmstripLastFrame;
}

void AltLookAndFeel::drawDarkKnobFrame (juce::Graphics& g, const juce::Image& filmstrip, float sliderPos)
{
    constexpr int middleFrame = filmstripLastFrame / 2;
    constexpr int margin = 5;
    constexpr int centreSize = filmstripFrameSize - 2 * margin;

    auto frame = filmstripFrameFor (sliderPos);

    // Rounding down would show the centred knob for positions just past the middle as well. Were
    // the last frame 100, 0.505 would round to 50 and be moved to 51, while exactly 0.5 keeps 50.
    if (frame == middleFrame && sliderPos > 0.5f)
        frame = middleFrame + 1;

    // Frames are stacked downwards, so the frame number sets the source's y. The margin is cut
    // from all four sides: with frames of 58 pixels, frame 2 would be read from y 121 as a
    // 48-pixel square.
    HiDpiImages::draw (g, filmstrip, 37, 8, 48, 48, margin, frame * filmstripFrameSize + margin, centreSize, centreSize);
}
