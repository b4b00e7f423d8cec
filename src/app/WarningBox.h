// WarningBox: a failure shown in a box the person can read whole and copy from.
#pragma once

class QWidget;
class QString;

void showWarning(QWidget *parent, const QString &message);
