/*
 * Holds per-thread message box button labels: each ScopedMessageBoxLabels installs its labels and
 * restores the previous set when destroyed, so scopes must nest.
 */
#include "platform/gtk/message_box_labels.h"

#include <utility>

namespace platform {
namespace {

thread_local ScopedMessageBoxLabels::Labels t_labels;

}  // namespace

// std::exchange saves the outgoing labels in previous_ as the new ones take effect.
ScopedMessageBoxLabels::ScopedMessageBoxLabels(Labels labels)
    : previous_(std::exchange(t_labels, std::move(labels))) {}

ScopedMessageBoxLabels::~ScopedMessageBoxLabels() {
  t_labels = std::move(previous_);
}

ScopedMessageBoxLabels::Labels ScopedMessageBoxLabels::Current() {
  return t_labels;
}

}  // namespace platform
