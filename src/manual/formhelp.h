#pragma once

#include "manual/manualtopics.h"

#include <QByteArray>
#include <QDialog>
#include <QPalette>

#include <functional>

class IUserPrompt;
class QComboBox;
class QLabel;
class QPushButton;
class QTextEdit;

// "Nápověda": the manual window. A topic is a set of numbered pages in "Návody/" of the program
// folder, page n of topic T being the rich text "T.n.rtf" and the optional picture "T.n.jpg".
// In viewing mode the window shows the pages of the topic it is given; in authoring mode
// (fixed when it is built) pages can be written, illustrated, inserted and deleted.
class TFormHelp : public QDialog, public IManualTopics {
    Q_OBJECT
public:
    enum class TMode { Viewing, Authoring };
    // The topic that "Nápověda" of the tray menu opens.
    static constexpr char16_t ContentsTopic[] = u"Obsah";
    // The prompt (none: every question declined) tells the author what cannot be done and asks
    // before a page is deleted.
    explicit TFormHelp(TMode mode, QWidget* parent = nullptr, IUserPrompt* prompt = nullptr);

    // The authoring window of an owner (the setup window): the one already built, or a new one
    // that is freed when it closes; it is shown.
    static TFormHelp* ShowAuthoring(QWidget* owner, IUserPrompt* prompt);
    // The folder of the pages: "Návody" in the program folder.
    static QString Folder();

    // IManualTopics
    void OpenTopic(const QString& name) override;
    QString Topic() const override { return TopicName; }
    bool HoldTopic() const override { return Hold; }
    void SetHoldTopic(bool hold) override { Hold = hold; }
    bool IsShown() const override { return isVisible(); }
    QRect FrameRect() const override { return frameGeometry(); }
    void MoveFrameTo(const QPoint& topLeft) override { move(topLeft); }

    TMode Mode() const { return WindowMode; }
    int PageCount() const { return Pages; }
    int Page() const { return Current; }
    bool Saved() const { return IsSaved; }
    void SetPageCount(int count);
    void SetPage(int page);
    void UpdateCounter();
    void ShowPage();
    void SetSaved(bool saved);
    // "Návody/" + the text of EditNazev + "." + n, without the extension (the current page when
    // n is negative).
    QString PagePath(int n = -1) const;
    // Every topic that has a page, in ascending order.
    void FillTopicList();
    void AddTopicName(const QString& name);
    // Renames page from's text and picture to page to.
    void RenumberPage(int from, int to);

    void BtVpredClick();
    void BtVzadClick();
    void BtKonecClick();
    void BtPictureClick();
    void BtSaveClick();
    void BtAddClick();
    void BtDelClick();
    void EditNazevChange(int index);

    // Chooses a JPEG picture file; empty when cancelled. A file dialog unless replaced (tests).
    std::function<QString()> ChoosePicture;

    QLabel* Obrazek;
    QLabel* LNazev;
    QLabel* LPocet;
    QTextEdit* Editor;
    QPushButton* BtVzad;
    QPushButton* BtVpred;
    QPushButton* BtKonec;
    QWidget* Editace;
    QPushButton* BtPicture;
    QPushButton* BtDel;
    QPushButton* BtSave;
    QPushButton* BtAdd;
    QComboBox* EditNazev;

private:
    IUserPrompt* Answerer;
    // The picture the author chose, as JPEG; empty when none was chosen or the file is not a
    // picture (the author is told).
    QByteArray ChosenPicture();
    // Shows a picture from its file's bytes; an empty or unreadable one hides the picture.
    void ShowPicture(const QByteArray& jpeg);
    // Writes the shown text and picture as the current page; false when the topic's name
    // cannot name a file or a file cannot be written.
    bool SavePage();
    void AddFormattingKeys();
    // Tells the author when EditNazev cannot name the topic's files.
    bool CheckTopicName() const;

    TMode WindowMode;
    QString TopicName;
    int Pages = 0;
    int Current = 0;
    bool IsSaved = true;
    bool Hold = false;
    // The topic last chosen in EditNazev (by name, so that names added to the list do not
    // make another topic count as the chosen one).
    QString LastChosen;
    QPalette NormalPalette;
    QByteArray PictureBytes;
};
