/*
 * Joins the lines with "\r\n" after each one, so an empty list gives an empty text and a single
 * empty line gives "\r\n".
 */
#include "StringList.h"

QString TStringList::text() const
{
    QString r;
    for (const QString& l : lines_) {
        r += l;
        r += u"\r\n";
    }
    return r;
}
