// A resource's part in a unit of work that someone else ends: the object context of the COM
// runtime ends the units of the database transactions enlisted in it. The interface sits here,
// under both, so that the transaction layer can offer it without knowing the COM runtime and the
// COM runtime can end it without knowing the transaction layer. Not a distributed transaction:
// each resource commits or rolls back on its own, in the order the owner calls them.
#pragma once

namespace platform::rt {

class Enlistment {
 public:
  virtual ~Enlistment() = default;
  // End the resource's unit of work. Either way the resource then leaves the unit (it is no
  // longer enlisted). A failure throws (std::exception with the database's text); after a failed
  // commit the resource has rolled back what it could, and a rollback that follows does nothing.
  virtual void commit() = 0;
  virtual void rollback() = 0;
};

}  // namespace platform::rt
