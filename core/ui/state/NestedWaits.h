#pragma once

class QObject;

// Some calls wait for an animation to end by turning the event loop themselves. Whatever the user does
// meanwhile (a quit, a closed window) is handled inside that call, and the objects it works on must
// outlive it. A wait holds a NestedWaitScope for as long as it turns the loop; windows are deleted
// through deleteAfterNestedWaits. Main thread only.
class NestedWaitScope {
public:
    NestedWaitScope();
    ~NestedWaitScope();
    NestedWaitScope(const NestedWaitScope&) = delete;
    NestedWaitScope& operator=(const NestedWaitScope&) = delete;

    static bool anyActive();
};

// object->deleteLater() now, or once the last running wait has ended.
void deleteAfterNestedWaits(QObject* object);
