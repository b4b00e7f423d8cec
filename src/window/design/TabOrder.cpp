/*
 * Settles which controls the keyboard reaches and in what order. orderTabStops sets the focus
 * policies and lists every candidate, and nextTabStop walks that list as a ring from the focused
 * widget. Whether a stop can be used is tested at each move, so the list may hold controls that
 * are covered just now.
 */
#include "design/TabOrder.h"

#include "controls/ClickableNow.h"
#include "design/Controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <algorithm>
#include <vector>

namespace {

bool isTabStop(QWidget *widget, QWidget *window)
{
    return widget->window() == window && (widget->focusPolicy() & Qt::TabFocus) &&
           isClickableNow(widget);
}

} // namespace

std::vector<QWidget *> orderTabStops(Controls &c)
{
    for (Label *button : {c.searchButton.get(), c.playlistToggle.get(), c.excludeButton.get()})
        button->widget()->setFocusPolicy(Qt::TabFocus);
    for (PictureBox *button :
         {c.playFolderButton.get(), c.randomPlayButton.get(), c.pickCountKnob.get()})
        button->widget()->setFocusPolicy(Qt::TabFocus);

    std::vector<QWidget *> order = {c.searchBox->widget(), c.searchButton->widget()};
    for (const auto &[index, button] : c.letterButtons.elements())
        order.push_back(button);
    order.insert(order.end(), {c.artistList->widget(), c.trackList->list().widget(),
                               c.resultPanel->widget(), c.playFolderButton->widget(),
                               c.randomPlayButton->widget(), c.pickCountKnob->widget(),
                               c.playlistToggle->widget(), c.excludeButton->widget()});
    return order;
}

QWidget *nextTabStop(const std::vector<QWidget *> &stops, QWidget *window, bool forward)
{
    // Signed, because the start may be -1 and backward steps go below zero.
    const auto count = std::ptrdiff_t(stops.size());
    const auto at = std::find(stops.begin(), stops.end(), window->focusWidget());
    // From outside the stops, Tab starts at the first and Shift+Tab at the last.
    std::ptrdiff_t from = at == stops.end() ? (forward ? -1 : count) : at - stops.begin();
    for (std::ptrdiff_t step = 1; step <= count; ++step) {
        // The second modulo brings negative places back into range: with 5 stops, one step back
        // from 0 gives -1, then 4. An empty list never gets here, so nothing is divided by zero.
        const std::ptrdiff_t index =
            ((forward ? from + step : from - step) % count + count) % count;
        // The last step lands on the starting stop again, which must not count as a move.
        if (stops[size_t(index)] != window->focusWidget() &&
            isTabStop(stops[size_t(index)], window))
            return stops[size_t(index)];
    }
    return nullptr;
}
