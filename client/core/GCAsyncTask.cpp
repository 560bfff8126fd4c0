/*
 * Records a background step's result once: a later AsyncComplete returns early and leaves
 * untouched the error GetAsyncError may be copying.
 */
#include "client/core/GCAsyncTask.h"

void GCAsyncTask::AsyncComplete(std::optional<std::string> error) {
  if (is_async_complete.load(std::memory_order_acquire)) return;
  async_error = std::move(error);
  is_async_complete.store(true, std::memory_order_release);
}

std::optional<std::string> GCAsyncTask::GetAsyncError() const {
  if (!IsAsyncComplete()) return std::nullopt;
  return async_error;
}
