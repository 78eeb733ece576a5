#pragma once

// A setup window over a tree built from an empty store with the first-run defaults, for tests of
// the editor pages.

#include "support/testenv.h"
#include "support/testnodes.h"

#include "app/wiring.h"
#include "engine/buttonsnode.h"
#include "engine/editors/formsetup.h"
#include "engine/editors/setupframe.h"
#include "engine/queuenode.h"
#include "engine/queuesnode.h"
#include "engine/setuptree.h"
#include "store/regtext.h"

#include <QDir>
#include <QPushButton>

#include <memory>

struct TPageFixture {
    // Extra set-up of the tree before it is built (another print boxes class, say).
    explicit TPageFixture(const std::function<void(TSetupTree&)>& prepare = {}) {
        RegisterSubsystems(Tree);
        Tree.Ports().SetPrompt(&Prompt);
        RegisterEditorPages();
        if (prepare)
            prepare(Tree);
        Form = std::make_unique<TFormSetup>(&Tree);
        Form->Loaded();
        Tree.Timer().stop(); // the test ticks
    }
    ~TPageFixture() { Form.reset(); }
    // Selects the node in the tree and returns its page.
    template <class P> P* Open(TSetupNode* node) {
        Form->SelectNode(node);
        return qobject_cast<P*>(Form->Editor);
    }
    void Save() { Form->SaveBtn->click(); }
    TQueueNode* Queue(int number) const { return Tree.QueuesNode->QueueByNumber(number); }
    // The whole configuration in its text form.
    static QByteArray Store() {
        QByteArray text;
        RegText::Export(TConfigStore::Hive(THive::Machine), RootKeyPath(0),
                        QStringLiteral("Queues"), text);
        QByteArray buttons;
        RegText::Export(TConfigStore::Hive(THive::Machine), RootKeyPath(0),
                        QStringLiteral("Buttons"), buttons);
        return text + buttons;
    }

    TTestEnv Env;
    TScriptedPrompt Prompt;
    TSetupTree Tree;
    std::unique_ptr<TFormSetup> Form;
};

// Where a picture of that name is kept under the build's artefacts.
inline QString ArtifactPath(const QString& name) {
    const QString dir = qEnvironmentVariable("LOBRANA_BUILD_DIR") + QStringLiteral("/artifacts");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}
