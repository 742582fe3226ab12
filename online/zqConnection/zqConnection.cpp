/*
 * Keeps a connection's listener list and gives the loopback connection its message queue, where
 * sent messages wait for receiveMessage, and a status step that tells the listeners first and then
 * moves on.
 */
#include "online/zqConnection/zqConnection.h"

template <typename T> void removeEvery(zqArray<T*>& array, T* item)
{
    for (uint32_t i = 0; i < array.getSize();)
    {
        // The index stays put after a removal, because the next element now has that slot: taking
        // A out of A, A, B would otherwise skip the second A.
        if (array[i] == item)
            array.removeAt(i);
        else
            ++i;
    }
    // Fewer than a quarter in use: half the slots go, rounded up.
    array.decreaseCapacity(1);
}

void zqConnection::registerListener(zqConnectionListener* listener)
{
    if (listener)
        m_listeners.pushBack(listener);
}

void zqConnection::unregisterListener(zqConnectionListener* listener)
{
    removeEvery(m_listeners, listener);
}

bool zqLoopbackConnection::send(const zqReference<zqMessage>& message, bool)
{
    if (message.isNull())
        return false;
    // Read from the start, just after the header bit, as a peer would.
    message->getPayload()->setReadPosition(1);
    return m_queue.push(message);
}

void zqLoopbackConnection::deliverEvents()
{
    // Keeps the connection alive while the listeners run, as one of them may drop the last other
    // reference.
    const zqReference<zqConnection> self(this);
    const uint32_t status = getStatus();
    if (status != ZQ_CONNECTION_CONNECTING && status != ZQ_CONNECTION_DISCONNECTING)
        return;
    const zqArray<zqConnectionListener*> listeners = getListeners();
    for (uint32_t i = 0; i < listeners.getSize(); ++i)
        if (status == ZQ_CONNECTION_CONNECTING)
            listeners[i]->onConnect(self);
        else
            listeners[i]->onDisconnect(self);
    setStatus(status == ZQ_CONNECTION_CONNECTING ? ZQ_CONNECTION_CONNECTED : ZQ_CONNECTION_DISCONNECTED);
}
