// What the two small dialogs share: their placement in twips and their font.
#pragma once

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>

#include "ui/design_font.h"
#include "ui/window_logic.h"

namespace varnok::dialog {

// Twips to pixels at the widget's logical DPI.
inline int Px(const QWidget* w, int twips, bool vertical = false) {
  return TwipsToPixels(twips, vertical ? w->logicalDpiY() : w->logicalDpiX());
}

inline QRect PxRect(const QWidget* w, int left, int top, int width, int height) {
  return QRect(Px(w, left), Px(w, top, true), Px(w, width), Px(w, height, true));
}

// A control at its place and size; never smaller than the toolkit needs to
// draw its text, since the fonts on this desktop may be wider than the design's.
inline void Place(QWidget* c, int left, int top, int width, int height) {
  QRect r = PxRect(c, left, top, width, height);
  const QSize need = c->minimumSizeHint();
  r.setWidth(std::max(r.width(), need.width()));
  r.setHeight(std::max(r.height(), need.height()));
  c->setGeometry(r);
}

// A label that sizes itself to its text.
inline void PlaceLabel(QWidget* c, int left, int top) {
  c->move(Px(c, left), Px(c, top, true));
  c->adjustSize();
}

// The design's "MS UI Gothic" 9 pt.
inline QFont DesignFont() { return varnok::DesignFont("MS UI Gothic", 9); }

// The screen a dialog belongs on: its owner's, else the active window's
// (the main window opens both dialogs without an owner), else the primary one.
inline QScreen* ScreenFor(const QWidget* parent) {
  if (!parent) parent = QApplication::activeWindow();
  return parent ? parent->screen() : QGuiApplication::primaryScreen();
}

// Title bar with a close box only; the size is fixed.
inline constexpr Qt::WindowFlags kFixedDialogFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                      Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

}  // namespace varnok::dialog
