#pragma once

#include <QString>

// The seam through which the engine and the windows ask the user something. A program with
// windows puts message boxes behind it; without one (a server, a test) its answerer decides.
// The program's root gives one to the tree's ports and to the windows that have no tree.
class IUserPrompt {
public:
    virtual ~IUserPrompt() = default;
    // A question with the buttons Yes and No; true for Yes.
    virtual bool Confirm(const QString& text) = 0;
    // The same question as a warning titled "Pozor", before something is lost (a file
    // overwritten). An answerer without titles asks it as any other question.
    virtual bool ConfirmWarning(const QString& text) { return Confirm(text); }
    // A message with an OK button.
    virtual void Inform(const QString& text) = 0;
};

// Declines every question and shows nothing: the answerer where none was given.
class TSilentPrompt final : public IUserPrompt {
public:
    bool Confirm(const QString&) override { return false; }
    void Inform(const QString&) override {}

    // The answerer given, or a silent one for none.
    static IUserPrompt& Or(IUserPrompt* prompt);
};
