#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QMetaEnum>
#include <QString>

// The accessible tree under a node as a screen reader receives it: one node a line, indented by
// depth, "role "name" [description]"; a node that is not shown is marked so. Line breaks in a
// description are written as " | " to keep a node on one line.
inline QString accessibleTree(QAccessibleInterface* node, int depth = 0)
{
    const QMetaEnum roles = QMetaEnum::fromType<QAccessible::Role>();
    QString line = QString(depth * 2, u' ') + QString::fromLatin1(roles.valueToKey(node->role()))
                   + QStringLiteral(" \"") + node->text(QAccessible::Name) + u'"';
    for (const auto& [label, relation] : node->relations(QAccessible::Label))
        line += QStringLiteral(" labelled by \"") + label->text(QAccessible::Name) + u'"';
    const QString description = node->text(QAccessible::Description);
    if (!description.isEmpty())
        line += QStringLiteral(" [") + QString(description).replace(u'\n', QStringLiteral(" | ")) + u']';
    if (node->state().invisible)
        line += QStringLiteral(" (not shown)");
    line += u'\n';
    for (int i = 0; i < node->childCount(); ++i)
        line += accessibleTree(node->child(i), depth + 1);
    return line;
}
