/*
 * Provides the base editor page, the name page built on it, and a table that creates pages by
 * class name. Pages reach the user through Prompt, which follows the node to its tree's prompt.
 * They group their writes with WriteInBatch so the store keeps all of them or none. TSetupName
 * saves only its name and has the node reload from the key after a kept batch. TEditorClasses maps
 * class names to factories: Register fills the table and Create uses it.
 */
#include "engine/editors/setupframe.h"

#include "engine/setupnode.h"
#include "engine/setuptree.h"
#include "engine/userprompt.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TSetupFrame::TSetupFrame(QWidget* parent) : QWidget(parent) {}

IUserPrompt& TSetupFrame::Prompt() const {
    // Without a node or a tree, falls back to TSilentPrompt::Or(nullptr), so pages can call Prompt
    // without checking first.
    return Node && Node->Tree() ? Node->Tree()->Ports().Prompt() : TSilentPrompt::Or(nullptr);
}

void TSetupFrame::SaveValues(TRegistry&) {}
void TSetupFrame::LoadValues(TRegistry&) {}

bool TSetupFrame::WriteInBatch(TRegistry& key, const std::function<void()>& writes) {
    TConfigStore& store = key.Store();
    store.BeginBatch();
    writes();
    // SaveFailed is reset by every batch, so a later successful save clears an earlier failure.
    SaveFailed = !store.EndBatch();
    if (SaveFailed)
        Prompt().Inform(u"Nastavení se nepodařilo uložit, zůstává původní."_s);
    return !SaveFailed;
}

TSetupName::TSetupName(QWidget* parent) : TSetupFrame(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    Jmeno = new QLineEdit(this);
    Jmeno->setObjectName(u"Jmeno"_s);
    Jmeno->setMaxLength(60);
    form->addRow(new QLabel(u"Jméno:"_s, this), Jmeno);
    layout->addLayout(form);
    Body = new QWidget(this);
    // Stretch 1 gives Body all the height below the name row.
    layout->addWidget(Body, 1);
}

TSetupName::TColumns TSetupName::BodyColumns() {
    // Installs the layout on Body. A widget holds only one layout, so a page calls this once.
    auto* columns = new QHBoxLayout(Body);
    columns->setContentsMargins(0, 0, 0, 0);
    TColumns both{new QVBoxLayout, new QVBoxLayout};
    columns->addLayout(both.Left);
    columns->addLayout(both.Right, 1);
    return both;
}

void TSetupName::WriteName(TRegistry& key) {
    key.WriteString(u"Name"_s, Jmeno->text());
}

void TSetupName::SaveValues(TRegistry& key) {
    // The node reloads only when the batch was kept, so it never reads a partly written save.
    if (WriteInBatch(key, [&] { WriteName(key); }) && Node)
        Node->Load(key);
}

void TSetupName::LoadValues(TRegistry& key) {
    if (key.ValueExists(u"Name"_s))
        Jmeno->setText(key.ReadString(u"Name"_s));
}

namespace TEditorClasses {

namespace {
QHash<QString, Factory>& Factories() {
    // A function-local static exists before the first Register call, whatever order the start-up
    // code runs in.
    static QHash<QString, Factory> factories;
    return factories;
}
} // namespace

void Register(const QString& className, Factory factory) {
    // Registering the same name again replaces the earlier factory.
    Factories().insert(className, std::move(factory));
}

TSetupFrame* Create(const QString& className, QWidget* parent) {
    auto it = Factories().constFind(className);
    return it == Factories().constEnd() ? nullptr : it.value()(parent);
}

} // namespace TEditorClasses
