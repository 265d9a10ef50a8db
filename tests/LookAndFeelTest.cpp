// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "editor/AltLookAndFeel.h"
#include "editor/AltLookAndFeel_Dist.h"
#include "editor/AltLookAndFeel_Yaw.h"
#include "editor/AltLookAndFeel_sliderEleVertical.h"
#include "editor/AltLookAndFeel_transparentButton.h"
#include "editor/HiDpiImages.h"

#include "ImageComparison.h"
#include "PaintedEllipse.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace corvane::test;

namespace
{
// Every pixel starts fully transparent, so whatever a look-and-feel leaves alone keeps alpha 0.
// The tests rely on this to find empty corners, and to show up paint that lands outside its place
// when two canvases are compared.
juce::Image blankCanvas (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true);
}

// Strict limits on the three colour channels: a red of exactly 200, or a green or blue of 40,
// already fails. Alpha plays no part, so the meter test checks opacity separately.
bool isRed (juce::Colour c)
{
    return c.getRed() > 200 && c.getGreen() < 40 && c.getBlue() < 40;
}

/** A square corner puts the button's outline on the corner pixel; a rounded one leaves it empty. */
bool cornerIs (const juce::Image& image, int x, int y, bool square)
{
    // The two answers leave a gap on purpose: an alpha from 1 to 240 returns false for a square
    // and for a rounded corner alike, so a half-covered corner fails the test whichever shape it
    // expects.
    const auto alpha = image.getPixelAt (x, y).getAlpha();
    return square ? alpha > 240 : alpha == 0;
}

/** Where a knob look-and-feel takes a frame from in its strip and where it puts it. */
struct KnobGeometry
{
    juce::Rectangle<int> frameArea; // within frame 0; frame k lies k * 70 pixels further down
    // In the component's units, before any display scaling. The knob tests pass only its width to
    // the painter; its position is where the frame is expected to land, whatever x and y the
    // painter is given.
    juce::Rectangle<int> destination;
};

/** Which frame of the strip a painted knob shows: the candidate that matches it best, each
    candidate being the frame's area drawn alone into the destination. */
struct FrameMatch
{
    // Stays -1 when the strip is less than 70 pixels high, because then there is no candidate to
    // try. A real match is 0 or more.
    int frame = -1;
    double bestDifference = 0.0;
    double runnerUpDifference = 0.0;
};

// Draws each frame alone on a canvas of the painted image's size and keeps the two smallest
// differences. A strip 8890 pixels high gives 8890 / 70 = 127 candidates, frames 0 to 126. The
// runner-up tells the caller whether the best match was a clear one.
FrameMatch matchFrame (const juce::Image& painted, const juce::Image& strip, KnobGeometry geometry)
{
    FrameMatch match;
    // Both start at the largest double, so the first candidate becomes the best whatever its
    // difference. With a single frame the runner-up keeps this value.
    match.bestDifference = std::numeric_limits<double>::max();
    match.runnerUpDifference = std::numeric_limits<double>::max();

    for (int k = 0; k < strip.getHeight() / 70; ++k)
    {
        auto candidate = blankCanvas (painted.getWidth(), painted.getHeight());
        {
            // The block ends the context, and with it the drawing, before the candidate's pixels
            // are read.
            juce::Graphics g (candidate);
            const auto area = geometry.frameArea.translated (0, k * 70);
            const auto& d = geometry.destination;
            // Clipping first leaves only the frame's own pixels to sample, so scaling cannot blend
            // in a neighbouring frame at the edges. The scale comes before the move, which keeps
            // the offset unscaled: a dark knob's 60 pixels shrink by 48 / 60 = 0.8 and then move
            // to exactly (37, 8).
            g.drawImageTransformed (strip.getClippedImage (area),
                                    juce::AffineTransform::scale ((float) d.getWidth() / (float) area.getWidth(),
                                                                  (float) d.getHeight() / (float) area.getHeight())
                                        .translated ((float) d.getX(), (float) d.getY()));
        }

        const auto diff = difference (painted, candidate);

        // Strictly smaller, so of two equal frames the earlier one wins and the later one becomes
        // a runner-up with the same difference. A strip with a repeated frame therefore shows as a
        // runner-up no worse than the best.
        if (diff < match.bestDifference)
        {
            // The old best has to move down before it is overwritten, or the second-best
            // difference would be lost.
            match.runnerUpDifference = match.bestDifference;
            match.bestDifference = diff;
            match.frame = k;
        }
        else if (diff < match.runnerUpDifference)
        {
            match.runnerUpDifference = diff;
        }
    }

    return match;
}

/** Every embedded image and its double-resolution twin. */
struct EmbeddedImage
{
    const char* name;
    const char* data;
    int size;
    const char* twinData;
    int twinSize;
    bool isPng;
    // The size at 1x. The twin's expected size is derived from it by doubling, and hasAlpha holds
    // for both images.
    int width, height;
    bool hasAlpha;
};

// Pastes the stem and extension into the names of the embedded symbols: LR with png gives the text
// "LR_png" and the symbols LR_png, LR_pngSize, LR_2x_png and LR_2x_pngSize. An image listed here
// without an embedded twin does not compile.
#define EMBEDDED(stem, extension, isPng, width, height, hasAlpha) \
    EmbeddedImage { #stem "_" #extension, BinaryData::stem##_##extension, BinaryData::stem##_##extension##Size, BinaryData::stem##_2x_##extension, BinaryData::stem##_2x_##extension##Size, isPng, width, height, hasAlpha }

// The three knob strips are 127 frames of 70 x 70 stacked downwards, hence 8890. The height of 7
// matters beyond the size check: the twin test recognises the captions by it and allows them a
// larger difference.
const EmbeddedImage embeddedImages[] = {
    EMBEDDED (GUI_top, jpg, false, 556, 503, false),
    EMBEDDED (GUI_cote, jpg, false, 556, 503, false),
    EMBEDDED (bouton_AW_Centre0_70x70_V3, png, true, 70, 8890, true),
    EMBEDDED (bouton_AW_70x70, png, true, 70, 8890, true),
    EMBEDDED (bouton_G_70x70, png, true, 70, 8890, true),
    EMBEDDED (vuMeterVertical, png, true, 10, 143, false),
    EMBEDDED (engrenage, png, true, 22, 22, true),
    EMBEDDED (vue_grid, png, true, 19, 19, true),
    EMBEDDED (vue_circle, png, true, 19, 19, true),
    EMBEDDED (LR, png, true, 15, 7, true),
    EMBEDDED (WXYZ, png, true, 38, 7, true),
    EMBEDDED (WYZX, png, true, 38, 7, true),
    EMBEDDED (eye_visible, png, true, 24, 24, true),
    EMBEDDED (eye_hidden, png, true, 24, 24, true),
    EMBEDDED (about_card, png, true, 220, 280, true),
};

#undef EMBEDDED

} // namespace

class LookAndFeelTest : public ::testing::Test
{
protected:
    // A fresh fixture is made for each test, so JUCE is started and shut down around each one. As
    // a member of the base class it is built before the members of a derived fixture and destroyed
    // after them, which components need.
    juce::ScopedJuceInitialiser_GUI framework;
};

//==============================================================================
TEST_F (LookAndFeelTest, EveryEmbeddedImageDecodesToItsSize)
{
    for (const auto& r : embeddedImages)
    {
        SCOPED_TRACE (r.name);
        // The signature check reads the first bytes directly, so the size is tested first, with an
        // ASSERT that ends the test instead of reading on.
        ASSERT_GT (r.size, 4);

        const auto* bytes = reinterpret_cast<const unsigned char*> (r.data);

        // The hex escape stops at the P, which is not a hex digit, so the literal is the four
        // bytes 89 50 4E 47. A JPEG is known by its first three bytes.
        if (r.isPng)
            EXPECT_EQ (std::memcmp (bytes, "\x89PNG", 4), 0);
        else
            EXPECT_TRUE (bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff);

        const auto image = juce::ImageCache::getFromMemory (r.data, r.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), r.width);
        EXPECT_EQ (image.getHeight(), r.height);
        EXPECT_EQ (image.hasAlphaChannel(), r.hasAlpha);
    }
}

TEST_F (LookAndFeelTest, EveryImageHasATwinOfTwiceItsSizeThatLooksTheSame)
{
    for (const auto& r : embeddedImages)
    {
        SCOPED_TRACE (r.name);
        const auto image = juce::ImageCache::getFromMemory (r.data, r.size);
        const auto twin = juce::ImageCache::getFromMemory (r.twinData, r.twinSize);
        ASSERT_TRUE (twin.isValid());
        EXPECT_EQ (twin.getWidth(), 2 * r.width);
        EXPECT_EQ (twin.getHeight(), 2 * r.height);
        EXPECT_EQ (twin.hasAlphaChannel(), r.hasAlpha);
        EXPECT_EQ (std::memcmp (r.twinData, r.data, 3), 0) << "the twin is in another format";

        // The same drawing at twice the resolution: brought back to 1x, it differs from the 1x
        // image only by finer texture and anti-aliasing (and the captions by the quarter cells
        // that step their diagonals at 2x, a lot of a small image: see the caption test).
        const bool isCaption = r.height == 7;
        // Halving a twin of 30 x 14 gives 15 x 7, the same size as its 1x image, which the
        // comparison requires. The 1x image is converted because a JPEG decodes without an alpha
        // channel, while the halved twin is ARGB.
        const auto apart = meanDifference (halved (twin), image.convertedToFormat (juce::Image::ARGB));
        // The limits are per channel, out of 255. In the 15 x 7 caption, 420 channels share the
        // total, so 6.0 allows 2520. One twin pixel inked in an otherwise empty cell averages to
        // about 64 + 42 + 44 + 46 = 196, or nearly 0.5 of the limit.
        EXPECT_LT (apart, isCaption ? 6.0 : 4.0);
    }
}

TEST_F (LookAndFeelTest, MeterImageIsRedExactlyOnItsTopTwentyOneRows)
{
    const auto meter = juce::ImageCache::getFromMemory (BinaryData::vuMeterVertical_png, BinaryData::vuMeterVertical_pngSize);
    ASSERT_TRUE (meter.isValid());

    // The comparison below works both ways: a pixel that is not red in rows 0 to 20 fails, and so
    // does a red one in rows 21 to 142. Reading every pixel also catches a boundary that is not
    // level.
    for (int y = 0; y < meter.getHeight(); ++y)
    {
        for (int x = 0; x < meter.getWidth(); ++x)
        {
            const auto c = meter.getPixelAt (x, y);
            EXPECT_EQ (c.getAlpha(), 255) << "at " << x << ", " << y;
            EXPECT_EQ (isRed (c), y <= 20) << "at " << x << ", " << y << ": " << c.toDisplayString (false);
        }
    }
}

TEST_F (LookAndFeelTest, CaptionLettersAreWholeAndSitOnTheirMeters)
{
    struct Letter
    {
        char letter;
        float meterCentre;     // in the caption's pixels
        const char* topRow;    // the letter's top and bottom rows, '#' for ink: the bars,
        const char* bottomRow; // bowls and stems that a cut would lose first
    };

    struct Caption
    {
        const char* name;
        const char* data;
        int size;
        std::vector<Letter> letters;
    };

    const std::vector<Letter> fuma { { 'W', 4.5f, "#...#", ".#.#." }, { 'X', 14.5f, "#...#", "#...#" }, { 'Y', 24.5f, "#...#", "..#.." }, { 'Z', 34.5f, "#####", "#####" } };
    const std::vector<Letter> ambix { { 'W', 4.5f, "#...#", ".#.#." }, { 'Y', 14.5f, "#...#", "..#.." }, { 'Z', 24.5f, "#####", "#####" }, { 'X', 34.5f, "#...#", "#...#" } };

    // The row strings also fix each letter's width, since their length is compared with the inked
    // columns. The L is four wide: starting at column 0 its centre is (0 + 3 + 1) / 2 = 2.0, which
    // is 0.5 from its meter and just within the tolerance.
    const Caption captions[] = {
        { "LR_png", BinaryData::LR_png, BinaryData::LR_pngSize, { { 'L', 1.5f, "#...", "####" }, { 'R', 11.5f, "####.", "#...#" } } },
        { "WXYZ_png", BinaryData::WXYZ_png, BinaryData::WXYZ_pngSize, fuma },
        { "WYZX_png", BinaryData::WYZX_png, BinaryData::WYZX_pngSize, ambix },
    };

    // Ink is judged by coverage alone, more than half opaque; the colour of the letters is checked
    // in the test of the twins.
    auto inked = [] (const juce::Image& image, int x, int y)
    { return image.getPixelAt (x, y).getAlpha() > 128; };

    for (const auto& caption : captions)
    {
        const auto image = juce::ImageCache::getFromMemory (caption.data, caption.size);
        ASSERT_EQ (image.getHeight(), 7);

        for (const auto& l : caption.letters)
        {
            SCOPED_TRACE (juce::String (caption.name) + " " + l.letter);

            // The letters stand 10 pixels apart: the 10 columns around a meter hold its letter.
            const int from = juce::jmax (0, (int) l.meterCentre - 5);
            // The range excludes its end and is cut to the image. A meter at 14.5 gives columns 9
            // to 18; the first one, at 4.5, would start at -1 and so gives 0 to 8.
            const int to = juce::jmin (image.getWidth(), (int) l.meterCentre + 5);
            // An empty span to begin with: left lies beyond right until a pixel is inked. If none
            // is, left is still greater than right and the assertion after the loop reports it.
            int left = to, right = from - 1;

            for (int x = from; x < to; ++x)
                for (int y = 0; y < 7; ++y)
                    if (inked (image, x, y))
                        left = juce::jmin (left, x), right = juce::jmax (right, x);

            ASSERT_LE (left, right) << "no ink";
            const int width = right - left + 1;
            // Checked before the rows are compared, so a letter cut at its side, or one with a
            // neighbour's ink in its columns, is reported as a wrong width rather than as two
            // puzzling strings.
            ASSERT_EQ (width, (int) std::strlen (l.topRow));

            juce::String top, bottom;

            // Row 0 and row 6 are the first and last of the image's seven, so a letter has to fill
            // the full height. A letter moved down by one row would leave the top string all dots.
            for (int x = left; x <= right; ++x)
            {
                top << (inked (image, x, 0) ? "#" : ".");
                bottom << (inked (image, x, 6) ? "#" : ".");
            }

            EXPECT_EQ (top, l.topRow);
            EXPECT_EQ (bottom, l.bottomRow);

            // Centred on its meter; the L, at the image's left edge, as near as it fits.
            EXPECT_NEAR ((left + right + 1) * 0.5f, l.meterCentre, 0.5f);
        }
    }
}

TEST_F (LookAndFeelTest, CaptionTwinsAreTheSameLettersWithFinerDiagonals)
{
    // The order carries the meaning: each 1x image is followed at once by its twin. The loop steps
    // by two and takes entries i and i + 1, so a new caption has to be added as such a pair.
    const std::pair<const char*, int> twins[] {
        { BinaryData::LR_png, BinaryData::LR_pngSize },
        { BinaryData::LR_2x_png, BinaryData::LR_2x_pngSize },
        { BinaryData::WXYZ_png, BinaryData::WXYZ_pngSize },
        { BinaryData::WXYZ_2x_png, BinaryData::WXYZ_2x_pngSize },
        { BinaryData::WYZX_png, BinaryData::WYZX_pngSize },
        { BinaryData::WYZX_2x_png, BinaryData::WYZX_2x_pngSize },
    };

    for (size_t i = 0; i < std::size (twins); i += 2)
    {
        const auto image = juce::ImageCache::getFromMemory (twins[i].first, twins[i].second);
        const auto twin = juce::ImageCache::getFromMemory (twins[i + 1].first, twins[i + 1].second);
        ASSERT_EQ (twin.getWidth(), 2 * image.getWidth());
        // Counts, over one whole caption, the twin pixels inked where the 1x cell is empty. Zero
        // would mean that the twin is merely the 1x image with its pixels doubled.
        int steps = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                SCOPED_TRACE (juce::String (i) + ": " + juce::String (x) + ", " + juce::String (y));
                const auto pixel = image.getPixelAt (x, y);
                // How many of the four twin pixels over this cell carry ink. For an empty cell the
                // expectation below compares the count with itself capped at 1: 0 and 1 pass,
                // while 2 is compared with 1 and fails.
                int inkedQuarters = 0;

                for (int q = 0; q < 4; ++q)
                {
                    // q walks the 2 x 2 block row by row: its remainder is the column and its half
                    // the row. For cell (3, 2), q = 2 reads the twin's pixel (6, 5).
                    const auto quarter = twin.getPixelAt (2 * x + q % 2, 2 * y + q / 2);

                    // Letters are solid, one grey, without smoothing: sharp at 2x as at 1x.
                    EXPECT_TRUE (quarter.getAlpha() == 0 || quarter == juce::Colour (0xffa8b0b8));
                    inkedQuarters += quarter.getAlpha() != 0 ? 1 : 0;
                }

                // Each inked cell whole; an empty cell at most a quarter, where a diagonal steps.
                EXPECT_EQ (inkedQuarters, pixel.getAlpha() != 0 ? 4 : juce::jmin (inkedQuarters, 1));
                steps += pixel.getAlpha() == 0 ? inkedQuarters : 0;
            }

        EXPECT_GT (steps, 0) << "no diagonal drawn finer than at 1x";
    }
}

TEST_F (LookAndFeelTest, EmbeddedFontIsRobotoRegular)
{
    // The signature starts with a zero byte, so it is compared by length; a string comparison
    // would stop at once.
    EXPECT_EQ (std::memcmp (BinaryData::RobotoRegular_ttf, "\x00\x01\x00\x00", 4), 0); // TrueType outlines

    const auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::RobotoRegular_ttf,
                                                                   (size_t) BinaryData::RobotoRegular_ttfSize);
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "Roboto");
    EXPECT_EQ (typeface->getStyle(), "Regular");
}

//==============================================================================
TEST_F (LookAndFeelTest, DefaultFontResolvesToTheEmbeddedRoboto)
{
    AltLookAndFeel lookAndFeel;
    // Made without a typeface name, so it carries JUCE's placeholder for the default sans-serif
    // font. That placeholder is what the look-and-feel has to turn into Roboto.
    const juce::Font defaultFont (14.0f);

    const auto typeface = lookAndFeel.getTypefaceForFont (defaultFont);
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "Roboto");
    EXPECT_EQ (typeface->getStyle(), "Regular");

    // Painting asks for it all the time: the font is decoded once, not on every call.
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (defaultFont), typeface);

    // What labels and every other component see once the look-and-feel is the default.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    juce::Label label;
    // Asks for the typeface while the look-and-feel is still the default, since the label has none
    // of its own. The pointer is counted and stays valid after the default is put back.
    const auto labelTypeface = label.getFont().getTypefacePtr();
    // Put back before the assertions, because a failed ASSERT leaves the function at once and the
    // default would then still refer to this test's local object.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    ASSERT_NE (labelTypeface, nullptr);
    EXPECT_EQ (labelTypeface->getName(), "Roboto");
}

TEST_F (LookAndFeelTest, ExplicitlyNamedTypefaceKeepsItsName)
{
    // Any installed family but Roboto will do; DejaVu Sans is nearly always there.
    const auto installed = juce::Font::findAllTypefaceNames();
    juce::String otherFamily = installed.contains ("DejaVu Sans") ? "DejaVu Sans" : "";

    // Takes the first family in the list only when the preferred one is missing. The test is on
    // the start of the name, so relatives such as Roboto Mono are passed over as well.
    for (const auto& name : installed)
        if (otherFamily.isEmpty() && !name.startsWith ("Roboto"))
            otherFamily = name;

    // Reports the test as skipped rather than passed on a machine that has no other family to try.
    if (otherFamily.isEmpty())
        GTEST_SKIP() << "no installed typeface other than Roboto";

    AltLookAndFeel lookAndFeel;
    const auto typeface = lookAndFeel.getTypefaceForFont (juce::Font (otherFamily, 14.0f, juce::Font::plain));
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), otherFamily);
}

TEST_F (LookAndFeelTest, ButtonsAndComboBoxesUseHeightFourteen)
{
    AltLookAndFeel lookAndFeel;
    juce::TextButton button;
    button.setSize (120, 40);
    juce::ComboBox box;
    box.setSize (200, 60);

    // The button is 40 high and the box 60, so a font height derived from the component would give
    // itself away. The name has to remain the placeholder, as that is what leads to the embedded
    // font.
    for (const auto& font : { lookAndFeel.getTextButtonFont (button, 40), lookAndFeel.getComboBoxFont (box) })
    {
        EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
        EXPECT_EQ (font.getStyleFlags(), juce::Font::plain);
        EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    }
}

//==============================================================================
TEST_F (LookAndFeelTest, SliderLayoutsAreFixed)
{
    AltLookAndFeel plain;
    AltLookAndFeel_Yaw yaw;
    AltLookAndFeel_Dist dist;
    AltLookAndFeel_transparentButton gain;

    struct Case
    {
        const char* name;
        juce::Slider::LookAndFeelMethods& lookAndFeel;
        juce::Rectangle<int> sliderBounds, textBoxBounds;
    };

    // For the three looks with a 48-pixel knob the text box reaches x = 35 while the slider area
    // starts at 25, so an overlap of ten columns is part of the expected layout. The gain knob's
    // box ends at 43, clear of its slider area at 50.
    const Case cases[] = {
        { "AltLookAndFeel", plain, { 25, 0, 48, 48 }, { 0, 32, 35, 15 } },
        { "AltLookAndFeel_Yaw", yaw, { 25, 0, 48, 48 }, { 0, 32, 35, 15 } },
        { "AltLookAndFeel_Dist", dist, { 25, 0, 48, 48 }, { 0, 32, 35, 15 } },
        { "AltLookAndFeel_transparentButton", gain, { 50, 0, 70, 70 }, { 2, 37, 41, 15 } },
    };

    // Neither the slider's size nor its text box settings change the layout.
    juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxLeft);
    knob.setBounds (12, 433, 93, 56);
    juce::Slider other (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    other.setBounds (0, 0, 300, 20);

    for (const auto& c : cases)
    {
        for (auto* slider : { &knob, &other })
        {
            SCOPED_TRACE (c.name);
            const auto layout = c.lookAndFeel.getSliderLayout (*slider);
            EXPECT_EQ (layout.sliderBounds, c.sliderBounds);
            EXPECT_EQ (layout.textBoxBounds, c.textBoxBounds);
        }
    }
}

//==============================================================================
TEST_F (LookAndFeelTest, KnobsDrawTheFrameOfTheirPosition)
{
    AltLookAndFeel_Yaw yaw;
    AltLookAndFeel_Dist dist;
    AltLookAndFeel_transparentButton gain;

    const auto yawStrip = juce::ImageCache::getFromMemory (BinaryData::bouton_AW_Centre0_70x70_V3_png,
                                                           BinaryData::bouton_AW_Centre0_70x70_V3_pngSize);
    const auto distStrip = juce::ImageCache::getFromMemory (BinaryData::bouton_AW_70x70_png, BinaryData::bouton_AW_70x70_pngSize);
    const auto gainStrip = juce::ImageCache::getFromMemory (BinaryData::bouton_G_70x70_png, BinaryData::bouton_G_70x70_pngSize);

    // The dark knobs show the centre 60 × 60 of a frame at 48 × 48; the gain knob the whole
    // frame, as wide as the slider bounds it is given.
    const KnobGeometry dark { { 5, 5, 60, 60 }, { 37, 8, 48, 48 } };
    const KnobGeometry silver { { 0, 0, 70, 70 }, { 45, 0, 70, 70 } };

    struct Knob
    {
        const char* name;
        juce::LookAndFeel_V2& lookAndFeel;
        const juce::Image& strip;
        KnobGeometry geometry;
        // Selects the column of the position table to expect. The two columns differ in one row
        // only, the one just above the middle.
        bool hasCentreRule;
    };

    const Knob knobs[] = {
        { "Yaw", yaw, yawStrip, dark, true },
        { "Dist", dist, distStrip, dark, true },
        { "transparentButton", gain, gainStrip, silver, false },
    };

    // The nearest floats on either side of 0.5, so the tests probe the middle as closely as the
    // type allows.
    const auto justAboveMiddle = std::nextafter (0.5f, 1.0f);
    const auto justBelowMiddle = std::nextafter (0.5f, 0.0f);
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    struct Position
    {
        const char* name;
        float sliderPos;
        int frameWithCentreRule;
        int frameWithout;
    };

    // Without the centre rule the frame is the position times 126, rounded down and held within 0
    // to 126: 0.5 gives 63, the next float up still 63, the next one down 62. With the rule,
    // anything above the middle already shows 64, so that 63 is kept for the exact middle. NaN has
    // a fixed answer too, frame 0.
    const Position positions[] = {
        { "middle", 0.5f, 63, 63 },
        { "just above the middle", justAboveMiddle, 64, 63 },
        { "just below the middle", justBelowMiddle, 62, 62 },
        { "62/126", 62.0f / 126.0f, 62, 62 },
        { "64/126", 64.0f / 126.0f, 64, 64 },
        { "minimum", 0.0f, 0, 0 },
        { "maximum", 1.0f, 126, 126 },
        { "below the range", -0.25f, 0, 0 },
        { "above the range", 1.5f, 126, 126 },
        { "NaN", nan, 0, 0 },
    };

    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxLeft);

    for (const auto& knob : knobs)
    {
        ASSERT_TRUE (knob.strip.isValid());

        for (const auto& position : positions)
        {
            SCOPED_TRACE (juce::String (knob.name) + " at " + position.name);

            // Larger than either destination, which end at x = 115 and y = 70 at the furthest.
            // Paint that strays outside lands on the canvas and raises the difference to every
            // candidate.
            auto painted = blankCanvas (128, 72);
            {
                juce::Graphics g (painted);
                // x, y and the angles are deliberately odd: the knob ignores them.
                knob.lookAndFeel.drawRotarySlider (g, 3, 7, knob.geometry.destination.getWidth(), 50, position.sliderPos, 1.0f, 2.0f, slider);
            }

            // The difference is a sum of whole numbers, so the limit of 1.0 on the best match
            // admits only 0, an exact copy.
            const auto match = matchFrame (painted, knob.strip, knob.geometry);
            EXPECT_EQ (match.frame, knob.hasCentreRule ? position.frameWithCentreRule : position.frameWithout);
            // An exact copy of that frame, and nothing else painted.
            EXPECT_LT (match.bestDifference, 1.0);
            // Makes the frame number meaningful: if two frames looked nearly alike, the best match
            // could be the wrong one without anyone noticing.
            EXPECT_GT (match.runnerUpDifference, 100.0);
        }
    }
}

TEST_F (LookAndFeelTest, KnobsDrawTheTwinFilmstripOnADoubleResolutionScreen)
{
    AltLookAndFeel_Yaw yaw;
    AltLookAndFeel_Dist dist;
    AltLookAndFeel_transparentButton gain;

    struct Knob
    {
        const char* name;
        juce::LookAndFeel_V2& lookAndFeel;
        const char *data, *twinData;
        int size, twinSize;
        KnobGeometry geometry;
    };

    const KnobGeometry dark { { 5, 5, 60, 60 }, { 37, 8, 48, 48 } };
    const KnobGeometry silver { { 0, 0, 70, 70 }, { 45, 0, 70, 70 } };

    const Knob knobs[] = {
        { "Yaw", yaw, BinaryData::bouton_AW_Centre0_70x70_V3_png, BinaryData::bouton_AW_Centre0_70x70_V3_2x_png, BinaryData::bouton_AW_Centre0_70x70_V3_pngSize, BinaryData::bouton_AW_Centre0_70x70_V3_2x_pngSize, dark },
        { "Dist", dist, BinaryData::bouton_AW_70x70_png, BinaryData::bouton_AW_70x70_2x_png, BinaryData::bouton_AW_70x70_pngSize, BinaryData::bouton_AW_70x70_2x_pngSize, dark },
        { "transparentButton", gain, BinaryData::bouton_G_70x70_png, BinaryData::bouton_G_70x70_2x_png, BinaryData::bouton_G_70x70_pngSize, BinaryData::bouton_G_70x70_2x_pngSize, silver },
    };

    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxLeft);
    constexpr int frame = 40;
    // The small addition keeps the position inside the frame: times 126 it comes to about 40.13,
    // so rounding in the division cannot tip it back to frame 39. Frame 40 is also well away from
    // the special case in the middle.
    const float sliderPos = (float) frame / 126.0f + 0.001f;

    // What a frame looks like when a given strip is drawn into the knob's place at a scale.
    auto frameFrom = [] (const juce::Image& strip, int pixelsPerUnit, KnobGeometry geometry, float scale)
    {
        auto image = blankCanvas (juce::roundToInt (128 * scale), juce::roundToInt (72 * scale));
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        // The frame is found in 1x pixels first, and the whole rectangle is then multiplied. For a
        // dark knob, frame 40 is at (5, 2805), 60 x 60, in the strip and at (10, 5610), 120 x 120,
        // in the twin.
        const auto area = (geometry.frameArea.translated (0, frame * 70)) * pixelsPerUnit;
        const auto& d = geometry.destination;
        g.drawImage (strip, d.getX(), d.getY(), d.getWidth(), d.getHeight(), area.getX(), area.getY(), area.getWidth(), area.getHeight());
        return image;
    };

    for (const auto& knob : knobs)
    {
        SCOPED_TRACE (knob.name);
        const auto strip = juce::ImageCache::getFromMemory (knob.data, knob.size);
        const auto twin = juce::ImageCache::getFromMemory (knob.twinData, knob.twinSize);

        // 1.5 covers a scale that is not a whole number: the dark knob's left edge falls at 37 *
        // 1.5 = 55.5, between two pixels, and the twin has to be reduced instead of copied one to
        // one.
        for (const float scale : { 1.0f, 2.0f, 1.5f })
        {
            SCOPED_TRACE (scale);
            auto painted = blankCanvas (juce::roundToInt (128 * scale), juce::roundToInt (72 * scale));
            {
                juce::Graphics g (painted);
                g.addTransform (juce::AffineTransform::scale (scale));
                knob.lookAndFeel.drawRotarySlider (g, 0, 0, knob.geometry.destination.getWidth(), 50, sliderPos, 1.0f, 2.0f, slider);
            }

            // At 1x exactly the 1x frame, as ever; above 1x the twin's frame, not the 1x one
            // enlarged.
            const auto fromStrip = frameFrom (strip, 1, knob.geometry, scale);
            const auto fromTwin = frameFrom (twin, 2, knob.geometry, scale);
            EXPECT_EQ (difference (painted, scale > 1.0f ? fromTwin : fromStrip), 0.0);

            // Shows that the exact match above means something: the twin's frame and the enlarged
            // 1x frame really do look different here. The mean is taken over the whole canvas,
            // empty parts included.
            if (scale > 1.0f)
                EXPECT_GT (meanDifference (painted, fromStrip), 1.0);
        }
    }
}

TEST_F (LookAndFeelTest, ImageButtonsShowTheTwinOnADoubleResolutionScreen)
{
    // The editor's gear, drawn by the framework's image button under the plug-in's look.
    AltLookAndFeel lookAndFeel;
    juce::LookAndFeel_V3 frameworkLook;
    const auto gear = HiDpiImages::load (BinaryData::engrenage_png, BinaryData::engrenage_pngSize, BinaryData::engrenage_2x_png, BinaryData::engrenage_2x_pngSize);
    const auto twin = HiDpiImages::twinOf (gear);
    // Without a valid twin the comparison at double resolution would have nothing to show, so the
    // test stops here.
    ASSERT_TRUE (twin.isValid());

    auto makeButton = [] (const juce::Image& image, juce::LookAndFeel& look)
    {
        auto button = std::make_unique<juce::ImageButton>();
        // The first flag keeps the button from taking the image's size, and the other two scale
        // the image to the button in proportion. The 22 x 22 gear and its 44 x 44 twin thus both
        // fill 18 x 18 and can be compared.
        button->setImages (false, true, true, image, 0.85f, {}, image, 1.0f, {}, image, 0.5f, {});
        button->setBounds (0, 0, 18, 18);
        button->setLookAndFeel (&look);
        return button;
    };

    auto paint = [] (juce::Component& button, float scale)
    {
        auto image = blankCanvas (juce::roundToInt (18 * scale), juce::roundToInt (18 * scale));
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        button.paintEntireComponent (g, false);
        return image;
    };

    auto ours = makeButton (gear, lookAndFeel);
    auto withImage = makeButton (gear, frameworkLook);
    auto withTwin = makeButton (twin, frameworkLook);

    // The framework's own look is the reference: given the 1x gear it shows what ours must draw at
    // 1x, and given the twin what ours must draw at 2x. The last check makes sure that the two
    // references can be told apart at 2x.
    EXPECT_EQ (difference (paint (*ours, 1.0f), paint (*withImage, 1.0f)), 0.0);
    EXPECT_EQ (difference (paint (*ours, 2.0f), paint (*withTwin, 2.0f)), 0.0);
    EXPECT_GT (meanDifference (paint (*ours, 2.0f), paint (*withImage, 2.0f)), 1.0);

    // A button only borrows its look-and-feel, so each lets go of it before the looks go out of
    // scope.
    for (auto* button : { ours.get(), withImage.get(), withTwin.get() })
        button->setLookAndFeel (nullptr);
}

//==============================================================================
TEST_F (LookAndFeelTest, ElevationThumbIsAnEllipseSizedByItsDistanceFromTheMiddle)
{
    AltLookAndFeel_sliderEleVertical lookAndFeel;
    juce::Slider slider;
    // With no visible background the thumb is the only thing on the canvas to be measured.
    slider.setColour (juce::Slider::backgroundColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xff0b72f2));

    struct Case
    {
        const char* name;
        juce::Slider::SliderStyle style;
        int x, y, width, height;
        float sliderPos;
        // Expected in the slider's own units. The width is 20 less 10 times the distance from the
        // middle over half the travel, and the height is half the width. At 20 on a travel of 0 to
        // 200 that is 20 - 10 * 80 / 100 = 12 by 6. A travel of zero length has no such ratio and
        // keeps the full 20 by 10.
        double centreX, centreY, ellipseWidth, ellipseHeight;
    };

    // The thumb's travel is what the framework passes as (y, height), or (x, width) for a
    // horizontal slider: the ellipse is largest in its middle and half that size at its ends.
    const Case cases[] = {
        { "horizon", juce::Slider::LinearVertical, 0, 0, 29, 293, 146.5f, 14.5, 146.5, 20, 10 },
        { "top", juce::Slider::LinearVertical, 0, 0, 29, 293, 0.0f, 14.5, 0, 10, 5 },
        { "bottom", juce::Slider::LinearVertical, 0, 0, 29, 293, 293.0f, 14.5, 293, 10, 5 },
        { "half way up", juce::Slider::LinearVertical, 0, 0, 29, 293, 73.25f, 14.5, 73.25, 15, 7.5 },
        { "inset travel, horizon", juce::Slider::LinearVertical, 0, 9, 29, 275, 146.5f, 14.5, 146.5, 20, 10 },
        { "inset travel, top", juce::Slider::LinearVertical, 0, 9, 29, 275, 9.0f, 14.5, 9, 10, 5 },
        { "inset travel, bottom", juce::Slider::LinearVertical, 0, 9, 29, 275, 284.0f, 14.5, 284, 10, 5 },
        { "offset slider", juce::Slider::LinearVertical, 6, 0, 29, 293, 146.5f, 20.5, 146.5, 20, 10 },
        { "zero height", juce::Slider::LinearVertical, 0, 0, 29, 0, 10.0f, 14.5, 10, 20, 10 },
        { "vertical bar", juce::Slider::LinearBarVertical, 0, 0, 29, 293, 146.5f, 14.5, 146.5, 20, 10 },
        { "horizontal, middle", juce::Slider::LinearHorizontal, 0, 0, 200, 40, 100.0f, 100, 20, 20, 10 },
        { "horizontal, near the left end", juce::Slider::LinearHorizontal, 0, 0, 200, 40, 20.0f, 20, 20, 12, 6 },
        { "two-value horizontal", juce::Slider::TwoValueHorizontal, 10, 10, 200, 40, 160.0f, 160, 30, 15, 7.5 },
    };

    // Room around the slider, so that a thumb at either end is painted whole.
    const juce::Point<int> origin (20, 20);
    // Painting at four times the size makes the tolerances measurable: 0.05 units are 0.2 of a
    // painted pixel.
    constexpr float magnification = 4.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        auto painted = blankCanvas (260 * (int) magnification, 340 * (int) magnification);
        {
            juce::Graphics g (painted);
            // The move comes first and is magnified with the rest, so the slider's origin lies at
            // pixel 80. The measurement is given the same origin and magnification to get back to
            // the slider's units.
            g.addTransform (juce::AffineTransform::translation (origin.toFloat()).scaled (magnification));
            // The limits 0 and 293 are the same in every case, even for the horizontal sliders 200
            // wide. The expected sizes follow from the bounds and the position alone.
            lookAndFeel.drawLinearSlider (g, c.x, c.y, c.width, c.height, c.sliderPos, 0.0f, 293.0f, c.style, slider);
        }

        const auto measured = measureEllipse (painted, origin.toFloat(), magnification);
        EXPECT_NEAR (measured.centreX, c.centreX, 0.05);
        EXPECT_NEAR (measured.centreY, c.centreY, 0.05);
        EXPECT_NEAR (measured.width, c.ellipseWidth, 0.1);
        EXPECT_NEAR (measured.height, c.ellipseHeight, 0.1);
    }
}

TEST_F (LookAndFeelTest, ElevationSliderFillsItsBackgroundAndDrawsNoTrack)
{
    AltLookAndFeel_sliderEleVertical lookAndFeel;
    juce::Slider slider;
    slider.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff204060));
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xff0b72f2));

    auto painted = blankCanvas (29, 293);
    {
        juce::Graphics g (painted);
        // At 146.5 the thumb is 10 high and covers 141.5 to 151.5, so the rows sampled at 60 and
        // 230 are well clear of it and row 146 is inside it.
        lookAndFeel.drawLinearSlider (g, 0, 0, 29, 293, 146.5f, 0.0f, 293.0f, juce::Slider::LinearVertical, slider);
    }

    // Above and below the thumb, on the track's line, only the background.
    for (const int y : { 0, 60, 230, 292 })
        EXPECT_EQ (painted.getPixelAt (14, y).getARGB(), 0xff204060u) << "at y " << y;

    EXPECT_EQ (painted.getPixelAt (14, 146).getARGB(), 0xff0b72f2u);
}

//==============================================================================
class ButtonBackground : public LookAndFeelTest
{
protected:
    // Draws the fixture's button neither highlighted nor pressed. Toggle state and connected edges
    // are read from the button itself, so a test sets them before it calls this. Each call returns
    // a new image, which lets a test keep one state and compare it with the next.
    juce::Image paint (juce::Button::LookAndFeelMethods& lookAndFeel)
    {
        auto image = blankCanvas (button.getWidth(), button.getHeight());
        juce::Graphics g (image);
        lookAndFeel.drawButtonBackground (g, button, juce::Colour (0xff0b72f2), false, false);
        return image;
    }

    // The button is declared further down but is already built when this body runs. The pixel
    // positions in the tests depend on the size: 59 and 23 are its last column and row.
    ButtonBackground() { button.setSize (60, 24); }

    AltLookAndFeel lookAndFeel;
    juce::TextButton button;
};

TEST_F (ButtonBackground, ToggledButtonGetsARedFrameOverItsOutline)
{
    const auto off = paint (lookAndFeel);
    button.setToggleState (true, juce::dontSendNotification);
    const auto on = paint (lookAndFeel);

    // The edges are the opaque white outline (the rasteriser leaves the right and bottom
    // ones a step short of full coverage); toggled on, 90 % red lies over them.
    for (const auto& edge : { juce::Point<int> (0, 12), juce::Point<int> (59, 12), juce::Point<int> (30, 0), juce::Point<int> (30, 23) })
    {
        SCOPED_TRACE (edge.toString());
        const auto outline = off.getPixelAt (edge.x, edge.y);
        EXPECT_GE (outline.getAlpha(), 250);
        EXPECT_EQ (outline.getRed(), 255);
        EXPECT_EQ (outline.getGreen(), 255);
        EXPECT_EQ (outline.getBlue(), 255);

        const auto framed = on.getPixelAt (edge.x, edge.y);
        EXPECT_GE (framed.getAlpha(), 250);
        EXPECT_GE (framed.getRed(), 250);
        // Red at 90 % over white leaves a tenth of the white in green and blue: 255 * 0.1 = 25.5.
        // Red itself stays full.
        EXPECT_NEAR (framed.getGreen(), 25, 2);
        EXPECT_NEAR (framed.getBlue(), 25, 2);
    }

    // Inside, the same gradient either way, lighter at the top than at the bottom.
    EXPECT_EQ (on.getPixelAt (30, 6).getARGB(), off.getPixelAt (30, 6).getARGB());
    // Rows 4 and 19 lie equally far from the top and bottom edges, so the outline affects both
    // alike and only the gradient can make the difference.
    EXPECT_GT (off.getPixelAt (30, 4).getBrightness(), off.getPixelAt (30, 19).getBrightness());
    EXPECT_GT (off.getPixelAt (30, 12).getAlpha(), 200);
}

TEST_F (ButtonBackground, CornersAreSquareOnlyWhereTheButtonIsConnected)
{
    using B = juce::Button;

    struct Case
    {
        const char* name;
        int edges;
        bool topLeft, topRight, bottomLeft, bottomRight;
    };

    // A corner is square as soon as one of the two edges that meet there is connected. Connected
    // on the left, both left corners are square and both right ones stay rounded.
    const Case cases[] = {
        { "free", 0, false, false, false, false },
        { "left", B::ConnectedOnLeft, true, false, true, false },
        { "right", B::ConnectedOnRight, false, true, false, true },
        { "top", B::ConnectedOnTop, true, true, false, false },
        { "bottom", B::ConnectedOnBottom, false, false, true, true },
        { "all", B::ConnectedOnLeft | B::ConnectedOnRight | B::ConnectedOnTop | B::ConnectedOnBottom, true, true, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Replaces the whole set of edges, so nothing carries over from the case before.
        button.setConnectedEdges (c.edges);
        const auto image = paint (lookAndFeel);

        EXPECT_TRUE (cornerIs (image, 0, 0, c.topLeft));
        EXPECT_TRUE (cornerIs (image, 59, 0, c.topRight));
        EXPECT_TRUE (cornerIs (image, 0, 23, c.bottomLeft));
        EXPECT_TRUE (cornerIs (image, 59, 23, c.bottomRight));
    }
}

TEST_F (ButtonBackground, TransparentButtonDrawsNothingEvenWhenToggled)
{
    AltLookAndFeel_transparentButton transparent;
    button.setToggleState (true, juce::dontSendNotification);

    // Toggled on, so the red frame would show if this look drew it. Equality with an empty canvas
    // means that not a single pixel was touched.
    EXPECT_EQ (difference (paint (transparent), blankCanvas (60, 24)), 0.0);
}

//==============================================================================
TEST_F (LookAndFeelTest, ComboBoxIsDarkWithAnOutlineAndTwoArrows)
{
    AltLookAndFeel lookAndFeel;
    juce::ComboBox box;
    box.setLookAndFeel (&lookAndFeel);
    box.setSize (100, 24);

    auto paint = [&] (bool isButtonDown)
    {
        auto image = blankCanvas (100, 24);
        juce::Graphics g (image);
        // The arrow button takes the last 24 of the 100 columns, from 76 on, which puts its middle
        // at 76 + 12 = 88, the column where the arrows are sampled.
        lookAndFeel.drawComboBox (g, 100, 24, isButtonDown, 76, 0, 24, 24, box);
        return image;
    };

    const auto image = paint (false);

    // White arrows at 70 % over the black box.
    auto expectArrowGrey = [] (juce::Colour c)
    {
        EXPECT_EQ (c.getAlpha(), 255);
        // White at 70 % over opaque black: 255 * 0.7 = 178.5. The channels must also be equal to
        // one another, so a tinted arrow fails.
        EXPECT_NEAR (c.getRed(), 179, 2);
        EXPECT_EQ (c.getRed(), c.getGreen());
        EXPECT_EQ (c.getRed(), c.getBlue());
    };

    EXPECT_EQ (image.getPixelAt (40, 12).getARGB(), 0xff000000u); // background
    for (const auto& edge : { juce::Point<int> (0, 12), juce::Point<int> (99, 5), juce::Point<int> (50, 0), juce::Point<int> (50, 23) })
        EXPECT_EQ (image.getPixelAt (edge.x, edge.y).getARGB(), 0xfff5f5f5u) << edge.toString();

    // Up arrow 6..10.8, down arrow 13.2..18 in the button's middle column, a gap between.
    expectArrowGrey (image.getPixelAt (88, 8));
    expectArrowGrey (image.getPixelAt (88, 15));
    EXPECT_EQ (image.getPixelAt (88, 12).getARGB(), 0xff000000u);
    // The same row as the up arrow's sample, but eight columns to the left: the arrow must be
    // narrow enough here to leave the background showing.
    EXPECT_EQ (image.getPixelAt (80, 8).getARGB(), 0xff000000u);

    // Pressed, the box looks the same.
    EXPECT_EQ (difference (paint (true), image), 0.0);

    box.setLookAndFeel (nullptr);
}
