// QuestionBox: asks the person a question in a message box with the question's two buttons.
#pragma once

class QWidget;
struct Question;

bool askInMessageBox(QWidget *parent, const Question &question);
