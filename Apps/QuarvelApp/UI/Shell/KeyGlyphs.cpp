/*
 * Rewrites runs of Mac modifier glyphs as the platform's key names and copies the text around them
 * unchanged. nativeKeyText scans from left to right: it gathers a run through modifierOf, tries
 * the next character as the key, and lets QKeySequence name the combination or modifierNames name
 * the modifiers alone.
 */
#include "UI/Shell/KeyGlyphs.h"

#include <QKeySequence>
#include <QStringList>

#include <utility>

namespace quarvel {
namespace {

Qt::KeyboardModifiers modifierOf(QChar glyph) {
  switch (glyph.unicode()) {
    case 0x2318: return Qt::ControlModifier;  // ⌘, the Command key
    case 0x21E7: return Qt::ShiftModifier;    // ⇧
    case 0x2325: return Qt::AltModifier;      // ⌥
    case 0x2303: return Qt::MetaModifier;     // ⌃, the Control key of a Mac
    default: return Qt::NoModifier;
  }
}

QString modifierNames(Qt::KeyboardModifiers modifiers) {
  QStringList names;
  // This order decides the output, so Control comes before Shift whichever glyph came first.
  const std::pair<Qt::KeyboardModifier, Qt::Key> order[] = {{Qt::ControlModifier, Qt::Key_Control},
                                                            {Qt::AltModifier, Qt::Key_Alt},
                                                            {Qt::ShiftModifier, Qt::Key_Shift},
                                                            {Qt::MetaModifier, Qt::Key_Meta}};
  for (const auto& [modifier, key] : order) {
    if (modifiers.testFlag(modifier)) {
      names.append(QKeySequence(key).toString(QKeySequence::NativeText));
    }
  }
  return names.join(QLatin1Char('+'));
}

}  // namespace

QString nativeKeyText(const QString& text) {
  QString shown;
  shown.reserve(text.size());
  qsizetype index = 0;
  while (index < text.size()) {
    Qt::KeyboardModifiers modifiers;
    qsizetype end = index;
    while (end < text.size() && modifierOf(text[end]) != Qt::NoModifier) {
      modifiers |= modifierOf(text[end]);
      ++end;
    }
    if (end == index) {
      shown.append(text[index]);
      ++index;
      continue;
    }
    // The key is the one character after the modifiers; a run that ends the
    // text or meets a blank names only the modifiers.
    int key = 0;
    // A surrogate is half of a character and cannot name a key by itself.
    if (end < text.size() && !text[end].isSpace() && !text[end].isSurrogate()) {
      const QKeySequence parsed(QString(text[end]));
      if (parsed.count() == 1) key = parsed[0].key();
      // The character is consumed only when it parsed as a key; otherwise the next pass handles it
      // as ordinary text.
      if (key != 0) ++end;
    }
    // In "(⌘R)" the run starts at 1, R is taken at 2 and end becomes 3, so the closing bracket is
    // copied next.
    if (key != 0) {
      shown.append(QKeySequence(QKeyCombination(modifiers, Qt::Key(key)))
                       .toString(QKeySequence::NativeText));
    } else {
      shown.append(modifierNames(modifiers));
    }
    index = end;
  }
  return shown;
}

}  // namespace quarvel
