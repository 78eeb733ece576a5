#pragma once

#include "store/registry.h"

#include <QLineEdit>
#include <QWidget>

#include <functional>

class QVBoxLayout;
class IUserPrompt;
class TSetupNode;

// An editor page of the setup window. The window sets Node, calls LoadValues with the node's key
// open, and, when the user presses "Ulož", CheckValues and then SaveValues.
class TSetupFrame : public QWidget {
    Q_OBJECT
public:
    explicit TSetupFrame(QWidget* parent = nullptr);
    TSetupNode* Node = nullptr;
    virtual void SaveValues(TRegistry& key);
    virtual void LoadValues(TRegistry& key);
    virtual QString EditedName() const { return {}; }
    // The setup window opens on this page after creating the first-run defaults.
    virtual void FirstRunShown() {}
    // Whether the fields can be saved; a page that refuses shows why at its fields and nothing
    // of it is saved.
    virtual bool CheckValues() { return true; }
    // Set by a save that the store refused: the store keeps the old values whole and the node
    // keeps them too (the window then renames nothing).
    bool SaveFailed = false;
    // The program's answerer, through the node's tree; one that declines everything without a
    // node.
    IUserPrompt& Prompt() const;

protected:
    // Runs the writes as one batch of the key's store. False, after telling the user, when the
    // store refused them; nothing of the batch is then kept.
    bool WriteInBatch(TRegistry& key, const std::function<void()>& writes);
};

// A page with the name field "Jméno:"; pages of numbered items derive from it.
class TSetupName : public TSetupFrame {
    Q_OBJECT
public:
    explicit TSetupName(QWidget* parent = nullptr);
    void SaveValues(TRegistry& key) override;
    void LoadValues(TRegistry& key) override;
    QString EditedName() const override { return Jmeno->text(); }

    QLineEdit* Jmeno;

protected:
    void WriteName(TRegistry& key);
    // Where derived pages put their controls, below the name.
    QWidget* Body;
    // Lays Body out as two columns, the right one taking the spare width.
    struct TColumns {
        QVBoxLayout* Left;
        QVBoxLayout* Right;
    };
    TColumns BodyColumns();
};

// Editor pages by class name; subsystems register theirs at start.
namespace TEditorClasses {

using Factory = std::function<TSetupFrame*(QWidget* parent)>;
void Register(const QString& className, Factory factory);
// A page of the class, or nullptr when none is registered.
TSetupFrame* Create(const QString& className, QWidget* parent);

} // namespace TEditorClasses
