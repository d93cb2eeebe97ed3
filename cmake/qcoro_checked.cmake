# The station compiles against a copy of QCoro's headers whose task promise refuses a
# co_return that would move from an lvalue.
#
# QCoro's promise takes the operand of `co_return` through a forwarding
# `return_value(U&&)` that does `mValue = std::move(value)`. A local variable or a
# by-value parameter is moved anyway (the language treats it as an rvalue there), but any
# other non-const lvalue (a member, a container's element, an iterator's target, a
# captured state's field, a reference) binds as `U&` and is moved from: the name keeps an
# emptied value once the coroutine ends (a cached tile handed out this way left a null in
# the cache). The copy adds one deleted overload for a non-const lvalue, more
# constrained than the moving one, so overload resolution picks it exactly where QCoro
# would move from an lvalue, and such a co_return does not compile: return a copy made
# explicitly (or std::move it where the move is meant). Nothing else in the headers
# changes, so every other co_return resolves as before.
#
# Made at configure time in the build folder; the headers are rewritten only when their
# content changes, so a configure again rebuilds nothing.

set(_qcoro_real "")
get_target_property(_qcoro_dirs QCoro6::Core INTERFACE_INCLUDE_DIRECTORIES)
foreach(_dir IN LISTS _qcoro_dirs)
  if(EXISTS "${_dir}/qcoro/qcorotask.h")
    set(_qcoro_real "${_dir}")
    break()
  endif()
endforeach()
if(NOT _qcoro_real)
  message(FATAL_ERROR "QCoro's qcoro/qcorotask.h was not found under QCoro6::Core's include folders")
endif()

set(_qcoro_copy "${CMAKE_BINARY_DIR}/qcoro_checked/qcoro6")
file(COPY "${_qcoro_real}/" DESTINATION "${_qcoro_copy}" PATTERN "qcorotask.h" EXCLUDE)

file(READ "${_qcoro_real}/qcoro/qcorotask.h" _qcoro_task)
set(_qcoro_moving [=[    template<typename U> requires QCoro::concepts::constructible_from<T, U>
    void return_value(U &&value) noexcept {
        mValue = std::move(value);
    }
]=])
set(_qcoro_refused [=[
    // Added by the station's build: a co_return of a non-const lvalue would be moved
    // from by the overload above; return a copy (or std::move it where that is meant).
    template<typename U> requires QCoro::concepts::constructible_from<T, U> &&
        (std::is_lvalue_reference_v<U> && !std::is_const_v<std::remove_reference_t<U>>)
    void return_value(U &&value) noexcept = delete;
]=])
string(FIND "${_qcoro_task}" "${_qcoro_moving}" _qcoro_at)
if(_qcoro_at EQUAL -1)
  message(FATAL_ERROR "${_qcoro_real}/qcoro/qcorotask.h no longer has QCoro 0.8's moving return_value(U&&): "
                      "see whether co_return of an lvalue still moves, and update cmake/qcoro_checked.cmake")
endif()
string(REPLACE "${_qcoro_moving}" "${_qcoro_moving}${_qcoro_refused}" _qcoro_task "${_qcoro_task}")
file(WRITE "${CMAKE_BINARY_DIR}/qcoro_checked/qcorotask.h.in" "${_qcoro_task}")
configure_file("${CMAKE_BINARY_DIR}/qcoro_checked/qcorotask.h.in" "${_qcoro_copy}/qcoro/qcorotask.h" COPYONLY)

# Every QCoro target hands out the copy in place of the installed folder.
foreach(_component Core Coro Network Qml Quick DBus WebSockets)
  if(TARGET QCoro6::${_component})
    get_target_property(_dirs QCoro6::${_component} INTERFACE_INCLUDE_DIRECTORIES)
    if(_dirs)
      list(TRANSFORM _dirs REPLACE "^${_qcoro_real}" "${_qcoro_copy}")
      set_target_properties(QCoro6::${_component} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_dirs}")
    endif()
  endif()
endforeach()
