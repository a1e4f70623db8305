/*
 * Builds a rounded, tinted notice with an icon, a bold title and two smaller texts, in Spanish or
 * English. The constructor creates the labels once, and setEnglish later swaps only their texts.
 * Colour takes two paths: paintEvent resolves the background at each drawing, while the note's
 * colour is stored in its own palette and has to be copied again when changeEvent reports a
 * palette change.
 */
#include "UI/Shell/CleanupDestinationView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QVBoxLayout>

#include "UI/Shell/CategoryTheme.h"
#include "UI/Shell/SymbolIcons.h"

namespace quarvel {
namespace {

constexpr int padding = 16;
constexpr int spacing = 8;
constexpr qreal cornerRadius = 12;
constexpr float backgroundOpacity = 0.07f;

QLabel* plainLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  // Fixes the format, since a QLabel left at its default guesses whether a text is rich text.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

QFont scaled(QFont font, qreal factor) {
  // A font sized in pixels reports a point size of -1 and is returned unscaled. A 10-point font
  // with factor 0.85 becomes 8.5 points.
  if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * factor);
  return font;
}

}  // namespace

CleanupDestinationView::CleanupDestinationView(bool english, QWidget* parent)
    : QWidget(parent), english_(english) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(padding, padding, padding, padding);
  column->setSpacing(spacing);

  // Has no parent until addLayout hands it to the column, which then owns it; the labels belong to
  // the widget from the start.
  auto* heading = new QHBoxLayout;
  heading->setSpacing(6);
  icon_ = new QLabel(this);
  const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
  icon_->setPixmap(SymbolIcons::icon("trash").pixmap(iconSize, iconSize));
  title_ = plainLabel(this);
  QFont headline = font();
  headline.setBold(true);
  title_->setFont(headline);
  heading->addWidget(icon_, 0, Qt::AlignVCenter);
  heading->addWidget(title_, 1);
  column->addLayout(heading);

  explanation_ = plainLabel(this);
  explanation_->setFont(scaled(font(), 0.95));
  column->addWidget(explanation_);

  note_ = plainLabel(this);
  note_->setFont(scaled(font(), 0.85));
  column->addWidget(note_);

  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Both calls write to the labels, so they come after the last one is created.
  updateTexts();
  updateNoteColor();
}

void CleanupDestinationView::setEnglish(bool english) {
  if (english_ == english) return;
  english_ = english;
  updateTexts();
}

QString CleanupDestinationView::title() const {
  return title_->text();
}
QString CleanupDestinationView::explanation() const {
  return explanation_->text();
}
QString CleanupDestinationView::note() const {
  return note_->text();
}

QColor CleanupDestinationView::backgroundColor() const {
  QColor color = CategoryTheme::accent().resolve(*this);
  // resolve returned a copy, so changing the alpha leaves the shared accent as it was.
  color.setAlphaF(backgroundOpacity);
  return color;
}

void CleanupDestinationView::updateTexts() {
  if (english_) {
    title_->setText(QStringLiteral("Move to Trash \u00B7 default"));
    explanation_->setText(
        QStringLiteral("Reviewed cleanups of supported items go to Trash. No backup drive is "
                       "required. You can restore them from the file manager before emptying it."));
    note_->setText(
        QStringLiteral("Disk space is not necessarily freed until Trash is emptied. Configuring "
                       "a backup never changes this default automatically."));
  } else {
    title_->setText(QStringLiteral("Mover a Papelera \u00B7 predeterminado"));
    explanation_->setText(QStringLiteral(
        "Las limpiezas revisadas de elementos compatibles van a Papelera. No necesitas una "
        "unidad de respaldo. Puedes recuperarlos desde el gestor de archivos antes de vaciarla."));
    note_->setText(QStringLiteral(
        "El espacio no se libera necesariamente hasta vaciar Papelera. Configurar un respaldo "
        "no cambia este destino autom\u00E1ticamente."));
  }
}

void CleanupDestinationView::updateNoteColor() {
  QPalette secondary = note_->palette();
  // QLabel draws plain text with the WindowText role, so the placeholder colour goes there. Once
  // set on the label, that role no longer follows the parent's palette, which is why each palette
  // change has to run this again.
  secondary.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
  note_->setPalette(secondary);
}

void CleanupDestinationView::paintEvent(QPaintEvent*) {
  // Resolved at drawing time, so a palette switch recolours without a rebuild.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
  painter.fillPath(shape, backgroundColor());
}

void CleanupDestinationView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) {
    // Setting the note's palette notifies the label, not this widget, so the handler does not call
    // itself again.
    updateNoteColor();
    update();
  }
  QWidget::changeEvent(event);
}

}  // namespace quarvel
