#pragma once

#include "engine/editors/setupframe.h"

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

// The page of a container node: a short text on what its items are for and where they are set
// up, and a list of the items with their main facts. A double click on a line opens that item's
// page. Nothing is saved here.
class TSetupList : public TSetupFrame {
    Q_OBJECT
public:
    TSetupList(const QString& explanation, const QStringList& columns, QWidget* parent);
    void LoadValues(TRegistry& key) override;

    QLabel* Explanation;
    QTreeWidget* List;
    // The node of a line.
    static TSetupNode* NodeOf(const QTreeWidgetItem* item);

protected:
    // The column texts of a child's line; an empty list leaves the child out.
    virtual QStringList Facts(const TSetupNode* child) const = 0;
    // The queues of a mask by caption, "–" for none.
    QString QueueNames(int mask) const;

private:
    void Fill();
    void OpenItem(QTreeWidgetItem* item);
};
