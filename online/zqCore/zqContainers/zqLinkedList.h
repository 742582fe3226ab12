/*
 * Links separately allocated nodes into a singly linked list and wraps that list as a queue: push
 * appends behind the tail and pop unlinks the head, both in constant time. Insertions go through
 * insertAfter and removals through removeHead, so head, tail and count change together in just two
 * places. The list owns its nodes; a copy would free them twice.
 */
#pragma once
// A list of values with head, tail and count over SDK memory, and a first-in first-out queue.
#include <cstdint>

#include "online/zqCore/zqMemory/zqMemory.h"

template <typename T> class zqLinkedList
{
public:
    struct Node
    {
        T value;
        Node* next;
    };

    zqLinkedList() = default;
    ~zqLinkedList() { clear(); }
    zqLinkedList(const zqLinkedList&) = delete;
    zqLinkedList& operator=(const zqLinkedList&) = delete;

    Node* getHead() const { return m_head; }
    Node* getTail() const { return m_tail; }
    uint32_t getCount() const { return m_count; }

    // On an empty list the tail is null, so the value goes in at the head.
    Node* append(const T& value) { return insertAfter(m_tail, value); }
    // After the node; a null node inserts at the head.
    Node* insertAfter(Node* node, const T& value)
    {
        Node* fresh = zqMemory::create<Node>(Node{value, nullptr});
        // A failed allocation leaves the list unchanged.
        if (!fresh)
            return nullptr;
        if (!node)
        {
            fresh->next = m_head;
            m_head = fresh;
            if (!m_tail)
                m_tail = fresh;
        }
        else
        {
            fresh->next = node->next;
            node->next = fresh;
            if (m_tail == node)
                m_tail = fresh;
        }
        ++m_count;
        return fresh;
    }
    bool removeHead(T* value)
    {
        Node* head = m_head;
        if (!head)
            return false;
        m_head = head->next;
        // Otherwise the tail would still point at the node destroyed below, and the next append
        // would link behind it.
        if (!m_head)
            m_tail = nullptr;
        if (value)
            *value = head->value;
        zqMemory::destroy(head);
        --m_count;
        return true;
    }
    void clear()
    {
        while (removeHead(nullptr))
        {
        }
    }

private:
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    uint32_t m_count = 0;
};

template <typename T> class zqQueue
{
public:
    bool push(const T& value) { return m_list.append(value) != nullptr; }
    bool pop(T* value) { return m_list.removeHead(value); }
    // Points into the head node, so it dies with the pop or clear that frees it.
    const T* front() const { return m_list.getHead() ? &m_list.getHead()->value : nullptr; }
    bool isEmpty() const { return m_list.getCount() == 0; }
    uint32_t getCount() const { return m_list.getCount(); }
    void clear() { m_list.clear(); }

private:
    zqLinkedList<T> m_list;
};
