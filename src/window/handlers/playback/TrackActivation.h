// Track activation: the file list's click, a press on the result panel, the playlist toggle and
// the cover lookup.
#pragma once

#include <QString>

struct Form;

void filList_Click(Form &f);
void List3_MouseDown(Form &f, int button);
void Label10_Click(Form &f);
void coverLookup(Form &f);

// Starts the player; a player that cannot start stops the running handler with its message.
struct CommandLine;
void startPlayer(Form &f, const CommandLine &line);

// What to say about a listed file whose name is not valid UTF-8, and so cannot be played.
QString unreachableNameMessage(const QString &folder, const QString &shownName);
