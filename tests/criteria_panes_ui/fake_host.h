#pragma once
#include "platform/handles.h"
#include "search_window/QVSVSearchPanelHost.h"

#include <QStringList>
#include <QWidget>

// A search window as its parts see it: an id, a widget for sheets and a recorded info line.
class FakeSearchPanelHost : public QVSVSearchPanelHost {
public:
    FakeSearchPanelHost() { id_ = pl::HandleRegistry::shared().add(this); }
    ~FakeSearchPanelHost() override { pl::HandleRegistry::shared().remove(id_); }
    QWidget* panel() const override { return const_cast<QWidget*>(&window_); }
    pl::HandleId panelId() const override { return id_; }
    void installInfoTimer(const QString& messageKey) override { infoKeys.append(messageKey); }

    QStringList infoKeys;

private:
    QWidget window_;
    pl::HandleId id_ = pl::kNoHandle;
};
