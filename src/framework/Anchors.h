#pragma once
#include "ZIDiDuduvARExport.h"
#include <QFlags>

class QWidget;

// The edges of its parent a control keeps its distance to, as the form
// definitions anchor controls placed at absolute positions. Left and Top
// alone (the default) keep the control where it was put; with Right (or
// Bottom) as well it grows with its parent; with Right (or Bottom) alone it
// moves with the parent's edge.
enum class Anchor { Left = 1, Top = 2, Right = 4, Bottom = 8 };
Q_DECLARE_FLAGS(Anchors, Anchor)
Q_DECLARE_OPERATORS_FOR_FLAGS(Anchors)

// Anchors a child placed at an absolute position. Distances are taken from
// the child's geometry against the parent's design size: its minimum size
// when it has one (the record view's content, which never gets smaller), its
// current size otherwise. Call it once the child has its design geometry;
// a second call replaces the first.
//
//     setAnchors(DBGrid1, Anchor::Left | Anchor::Top | Anchor::Right | Anchor::Bottom);
ZIDIDUDUVAR_EXPORT void setAnchors(QWidget* child, Anchors anchors);
