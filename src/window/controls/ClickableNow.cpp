/*
 * Tests one point, the control's centre: the control is covered when the window's child there is
 * neither itself nor its descendant.
 */
#include "controls/ClickableNow.h"

#include <QWidget>

bool isCovered(const QWidget *control)
{
    const QWidget *window = control->window();
    const QWidget *hit = window->childAt(control->mapTo(window, control->rect().center()));
    return hit && hit != control && !control->isAncestorOf(hit);
}

bool isClickableNow(const QWidget *control)
{
    return control->isEnabled() && control->isVisibleTo(control->window()) && !isCovered(control);
}
