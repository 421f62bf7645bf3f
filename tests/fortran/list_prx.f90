! Reads a PRX file the way the archive's reader does and lists every value read.
!
! Usage: list_prx FILE
!
! Each record is read with plain formatted READs in the layout of its groups:
! the two lines of 40 group counts, then every group 1 to 42 whose count is
! positive. There is no IOSTAT anywhere, so a field that cannot be read (a
! field of asterisks, say) ends the run with the run-time library's error and
! a nonzero exit status. Only the end of the file before a record's first
! count line is an ordinary end.
!
! Output, one line each:
!   record R                 before the values of record R (from 1)
!   count G N                the count of group G (1 to 80)
!   value G I V              value I (from 1) of group G: an integer, or a real
!                            with nine significant digits
!   text G I |T|             a line of text of group G, between bars
!   records N                after the last record
program list_prx
  implicit none

  integer, parameter :: group_total = 42
  integer, parameter :: count_total = 80

  ! Layout of each group's lines, and how its values are held: I integer,
  ! Z integer in hexadecimal digits, R real, A text.
  character(len=12), parameter :: layouts(group_total) = [character(len=12) :: &
      '(16F7.3)',   '(A120)',     '(120Z1)',    '(15F8.3)',   '(60I2)',     &  ! 1-5
      '(16F7.3)',   '(40I3)',     '(40I3)',     '(60I2)',     '(120I1)',    &  ! 6-10
      '(20F6.3)',   '(40I3)',     '(40I3)',     '(60I2)',     '(120I1)',    &  ! 11-15
      '(20F6.3)',   '(40I3)',     '(40I3)',     '(60I2)',     '(120I1)',    &  ! 16-20
      '(20F6.3)',   '(40I3)',     '(60I2)',     '(120I1)',    '(20F6.3)',   &  ! 21-25
      '(40I3)',     '(60I2)',     '(120I1)',    '(20F6.3)',   '(40I3)',     &  ! 26-30
      '(60I2)',     '(120I1)',    '(20F6.3)',   '(60I2)',     '(60I2)',     &  ! 31-35
      '(60I2)',     '(13E9.4E1)', '(13E9.4E1)', '(13E9.4E1)', '(13E9.4E1)', &  ! 36-40
      '(120I1)',    '(13E9.4E1)']                                              ! 41-42
  character(len=group_total), parameter :: kinds = &
      'RAZRIRIIIIRIIIIRIIIIRIIIRIIIRIIIRIIIRRRRIR'

  character(len=4096) :: path
  integer, parameter :: unit = 10
  integer :: counts(count_total)
  integer :: record, group, i, n

  if (command_argument_count() /= 1) then
    write (*, '(A)') 'usage: list_prx FILE'
    stop 2
  end if
  call get_command_argument(1, path)
  open (unit=unit, file=trim(path), status='old', action='read', form='formatted', access='sequential')

  record = 0
  do
    read (unit, '(40I3)', end=900) (counts(i), i = 1, 40)
    read (unit, '(40I3)') (counts(i), i = 41, count_total)
    record = record + 1
    write (*, '(A,I0)') 'record ', record
    do group = 1, count_total
      write (*, '(A,I0,1X,I0)') 'count ', group, counts(group)
    end do
    do group = 1, group_total
      n = counts(group)
      if (n > 0) call read_group(group, n)
    end do
  end do

900 continue
  close (unit)
  write (*, '(A,I0)') 'records ', record

contains

  ! Reads the n values of one group with its layout and lists them.
  subroutine read_group(group, n)
    integer, intent(in) :: group, n
    integer, allocatable :: integers(:)
    real, allocatable :: reals(:)
    character(len=120), allocatable :: texts(:)
    integer :: i

    select case (kinds(group:group))
    case ('I', 'Z')
      allocate (integers(n))
      read (unit, layouts(group)) (integers(i), i = 1, n)
      do i = 1, n
        write (*, '(A,I0,1X,I0,1X,I0)') 'value ', group, i, integers(i)
      end do
    case ('R')
      allocate (reals(n))
      read (unit, layouts(group)) (reals(i), i = 1, n)
      do i = 1, n
        write (*, '(A,I0,1X,I0,1X,ES16.8E2)') 'value ', group, i, reals(i)
      end do
    case ('A')
      allocate (texts(n))
      read (unit, layouts(group)) (texts(i), i = 1, n)
      do i = 1, n
        write (*, '(A,I0,1X,I0,1X,A,A,A)') 'text ', group, i, '|', texts(i), '|'
      end do
    end select
  end subroutine read_group

end program list_prx
