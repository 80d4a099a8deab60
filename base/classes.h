// The bases of the platform's class library that this program's classes
// stand on, as small as the program needs them: TObject (a class name),
// TPersistent (assignment between objects), TComponent (ownership: a
// component frees the components it owns), TSet (a set of enumeration
// members) and EConvertError. The component of serial/BCPorts.h and the
// window of app/Unit1.h derive from them or pass them around.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

class TObject {
 public:
  virtual ~TObject();
  virtual std::string ClassName() const { return "TObject"; }
};

// The platform's assignment error ("Cannot assign a X to a Y").
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TPersistent : public TObject {
 public:
  // Copies Source into this object: Source.AssignTo(*this).
  virtual void Assign(const TPersistent& Source);
  std::string ClassName() const override { return "TPersistent"; }

 protected:
  // Default: raises EConvertError.
  virtual void AssignTo(TPersistent& Dest) const;
};

// A component frees the components it owns when it is freed.
class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* AOwner = nullptr);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
  TComponent* Owner() const { return owner_; }
  std::string ClassName() const override { return "TComponent"; }

 private:
  TComponent* owner_;
  std::vector<TComponent*> components_;
};

// An 8-bit set of enumeration members, bit n for the member of ordinal n.
template <typename E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> members) {
    for (E m : members) bits_ |= Bit(m);
  }
  constexpr bool Contains(E m) const { return (bits_ & Bit(m)) != 0; }
  constexpr TSet& Include(E m) {
    bits_ |= Bit(m);
    return *this;
  }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr std::uint8_t Bits() const { return bits_; }
  friend constexpr bool operator==(TSet a, TSet b) { return a.bits_ == b.bits_; }

 private:
  static constexpr std::uint8_t Bit(E m) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(m)); }
  std::uint8_t bits_ = 0;
};
