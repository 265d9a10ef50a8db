// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WelcomeGUI.h"

#include "HiDpiImages.h"
#include "PanelCloseButton.h"
#include <BinaryData.h>

namespace
{
/** The maker's web site, from the build settings. */
const juce::String website (CORVANE_WEBSITE);
} // namespace

// The children are created before setSize because the size change calls resized at once, and
// resized dereferences all three.
WelcomeGUI::WelcomeGUI()
{
    labelTitle = std::make_unique<juce::Label> ("labelTitle", "Corvane v1.1");
    addAndMakeVisible (*labelTitle);
    labelTitle->setFont (juce::Font (18.0f, juce::Font::plain));
    labelTitle->setJustificationType (juce::Justification::centred);
    labelTitle->setEditable (false, false, false);
    labelTitle->setColour (juce::Label::textColourId, juce::Colour (0xfffcfcfc));
    labelTitle->setColour (juce::TextEditor::textColourId, juce::Colour (0xff000000));
    labelTitle->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));

    // Later siblings lie in front, so this panel-wide button covers the title and takes clicks
    // there, while the link, added after it, still receives its own.
    closeButton = makePanelCloseButton (*this);
    addAndMakeVisible (*closeButton);

    const auto address = website.fromFirstOccurrenceOf ("://", false, false);
    hyperlinkButton = std::make_unique<juce::HyperlinkButton> (address, juce::URL (website));
    addAndMakeVisible (*hyperlinkButton);
    hyperlinkButton->setName (address);
    hyperlinkButton->setTooltip (website);
    hyperlinkButton->setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xffe10035));

    aboutImage = HiDpiImages::load (BinaryData::about_card_png,
                                    BinaryData::about_card_pngSize,
                                    BinaryData::about_card_2x_png,
                                    BinaryData::about_card_2x_pngSize);

    setSize (556, 503);
    // The button keeps only a reference to the look-and-feel, which must therefore outlive it; the
    // destructor deletes the button while that member still exists.
    closeButton->setLookAndFeel (&transparentButtonLookAndFeel);
    // The true argument fits the font to the button's height, so changing the 14 does not resize
    // the text.
    hyperlinkButton->setFont (juce::Font (14.0f, juce::Font::plain), true, juce::Justification::horizontallyCentred);
}

WelcomeGUI::~WelcomeGUI()
{
    labelTitle.reset();
    closeButton.reset();
    hyperlinkButton.reset();
}

void WelcomeGUI::paint (juce::Graphics& g)
{
    // The colour's alpha sets the opacity of the picture: the editor shows faintly through.
    g.setColour (juce::Colours::black.withAlpha (0.75f));
    // The card spans x 111 to 331 and y 76 to 356; the title and link bounds in resized must stay
    // within it.
    HiDpiImages::draw (g, aboutImage, 111, 76, 220, 280, 0, 0, aboutImage.getWidth(), aboutImage.getHeight());
}

void WelcomeGUI::resized()
{
    labelTitle->setBounds (133, 130, 175, 52);
    closeButton->setBounds (0, 0, 556, 503);
    hyperlinkButton->setBounds (138, 314, 168, 22);
}

void WelcomeGUI::buttonClicked (juce::Button* button)
{
    // Hiding keeps the panel and its children alive, so it can be shown again.
    if (button == closeButton.get())
        setVisible (false);
}
