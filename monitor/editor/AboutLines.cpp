// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/editor/AboutLines.h"

namespace
{
constexpr float fontHeight = 11.5f;
constexpr int lineHeight = 14;
constexpr int gap = 6;

void setUp (juce::Label& label, juce::Colour colour)
{
    label.setFont (juce::Font (fontHeight));
    label.setColour (juce::Label::textColourId, colour);
    label.setBorderSize ({});
    label.setJustificationType (juce::Justification::centred);
    label.setMinimumHorizontalScale (1.0f);
}
} // namespace

AboutLines::AboutLines (const juce::String& productAndVersion, const juce::String& website, const juce::String& credit)
    : websiteLink (website.fromFirstOccurrenceOf ("://", false, false), juce::URL (website))
{
    setUp (productLabel, juce::Colour (0xffe4e8ec));
    setUp (creditLabel, juce::Colour (0xff9aa3ac));
    productLabel.setText (productAndVersion, juce::dontSendNotification);
    creditLabel.setText (credit, juce::dontSendNotification);
    productLabel.setName ("product");
    creditLabel.setName ("credit");

    websiteLink.setName ("website");
    websiteLink.setTooltip (website);
    websiteLink.setFont (juce::Font (fontHeight), false, juce::Justification::centredLeft);
    websiteLink.setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xff5ec5da));

    addAndMakeVisible (productLabel);
    addAndMakeVisible (websiteLink);
    addAndMakeVisible (creditLabel);
}

AboutLines::~AboutLines() = default;

void AboutLines::setCredit (const juce::String& text, const juce::String& tooltip)
{
    creditLabel.setText (text, juce::dontSendNotification);
    creditLabel.setTooltip (tooltip);
}

void AboutLines::setCreditRightMargin (int pixels)
{
    creditRightMargin = pixels;
    resized();
}

void AboutLines::resized()
{
    // The first line is centred as a whole: product and version, a gap, the link.
    const juce::Font font (fontHeight);
    const auto productWidth = (int) std::ceil (font.getStringWidthFloat (productLabel.getText()));
    const auto linkWidth = (int) std::ceil (font.getStringWidthFloat (websiteLink.getButtonText()));
    const auto left = (getWidth() - productWidth - gap - linkWidth) / 2;

    const auto top = (getHeight() - 2 * lineHeight) / 2;
    productLabel.setBounds (left, top, productWidth, lineHeight);
    websiteLink.setBounds (left + productWidth + gap, top, linkWidth + 2, lineHeight); // the link draws 1 pixel in
    // Long names are squeezed a little, then cut with an ellipsis; the tooltip has them whole.
    creditLabel.setMinimumHorizontalScale (0.8f);
    creditLabel.setBounds (0, top + lineHeight, getWidth() - creditRightMargin, lineHeight);
}
