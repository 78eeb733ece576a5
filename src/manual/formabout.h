#pragma once

#include <QDialog>

class QLabel;

// "O programu": the program's name and version, the licences of what ships with it, and the
// project's contact.
class TFormAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFormAbout(QWidget* parent = nullptr);

    static QString VersionLine();
    static QString Contact();

    QLabel* Name;
    QLabel* Version;
    QLabel* Licences;
    QLabel* ContactLine;
};
