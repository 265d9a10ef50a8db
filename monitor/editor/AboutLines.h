// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's foot: the product, its version and the maker's web address on one line, and
    under it the HRTF in use: the credit that the built-in set's terms ask for, or the user's set. */
class AboutLines : public juce::Component
{
public:
    AboutLines (const juce::String& productAndVersion, const juce::String& website, const juce::String& credit);
    ~AboutLines() override;

    const juce::Label& getProductLabel() const noexcept { return productLabel; }
    const juce::HyperlinkButton& getWebsiteLink() const noexcept { return websiteLink; }
    const juce::Label& getCreditLabel() const noexcept { return creditLabel; }

    /** The second line's text (the HRTF in use), and room kept free at its right end. */
    void setCredit (const juce::String& text, const juce::String& tooltip);
    void setCreditRightMargin (int pixels);

    void resized() override;

private:
    juce::Label productLabel, creditLabel;
    juce::HyperlinkButton websiteLink;
    int creditRightMargin = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutLines)
};
