#pragma once

#include <QString>

namespace quarvel {

// Texts keep the key glyphs of the catalog ("(⌘R)", "⇧⌘H", "⌘1–4"). This is
// the one place that turns each glyph run into the platform's own key names
// when a text is shown, so Linux reads "Ctrl+R" and "Ctrl+Shift+H".
QString nativeKeyText(const QString& text);

}  // namespace quarvel
